#pragma once
// The main content download: sizes the main content, asks the user to confirm, tests the free
// storage, downloads with percentage, megabytes, a progress bar and the remaining time, then opens
// the language screen. Every panel and text exists as a portrait field and a landscape twin
// ("...Land"), and both are always set alike.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/asset_delivery.h"
#include "platform/engine.h"
#include "platform/widgets.h"

class CheckLang;

class UpdateDownloader : public engine::Component {
 public:
  // Size warning.
  engine::GameObject* UpdatableSizeWarningUI = nullptr;
  engine::GameObject* UpdatableSizeWarningUILand = nullptr;
  engine::Text* DownsizeText = nullptr;
  engine::Text* DownsizeTextLand = nullptr;
  engine::Text* RemainWarningHelpText = nullptr;
  engine::Text* RemainWarningHelpTextLand = nullptr;
  // Free-space warning.
  engine::GameObject* RemainSpaceSizeUI = nullptr;
  engine::GameObject* RemainSpaceSizeUILand = nullptr;
  engine::Text* RemainSpaceWarningText = nullptr;
  engine::Text* RemainSpaceWarningTextLand = nullptr;
  // Download progress.
  engine::GameObject* DownLoadingShowUI = nullptr;
  engine::GameObject* DownLoadingShowUILand = nullptr;
  engine::Text* percentText = nullptr;
  engine::Text* percentTextLand = nullptr;
  engine::Image* percentBarStatus = nullptr;
  engine::Image* percentBarStatusLand = nullptr;
  engine::Text* CurrentDownloadedSizeText = nullptr;
  engine::Text* CurrentDownloadedSizeTextLand = nullptr;
  engine::Text* DownRemainTimeText = nullptr;
  engine::Text* DownRemainTimeTextLand = nullptr;
  // Completed, then the language screen.
  engine::GameObject* UpdateCompletedUI = nullptr;
  engine::GameObject* UpdateCompletedUILand = nullptr;
  engine::GameObject* LanuageSelectionUI = nullptr;
  engine::GameObject* LanuageSelectionUILand = nullptr;

  engine::AssetReference scene_catalog_viewer_level;
  std::string LabelForBundleDown;
  float remaintimeupdatedelta = 1;
  CheckLang* checkLang = nullptr;

  int64_t downloadSize = 0;
  engine::OperationHandle<void> asyncHandle;
  bool isDownloadStart = false;
  const std::string mainBundleName = "catalogviewer";
  float deltati = 0;
  float curpercent = 0;
  float remainti = 0;

  void Download_Detect();
  void GetDownloadSize_Completed(const engine::OperationHandle<int64_t>& handle);
  void Start_Download();
  void RetryDownloadButton();
  void RetryConnectionErrorButton();
  void GoToLanguageScreen();
  void GoTo_next_scene();

  void Update() override;
  static void Bind(engine::ClassBuilder<UpdateDownloader>& c);

 private:
  engine::Routine DownLoad_Coroutine();
  void QueryDownloadSize();
  void ShowSizeWarning(bool on);
  void ShowFreeSpaceWarning(bool on);
  void ShowDownloading(bool on);
  void ShowCompleted(bool on);

};
