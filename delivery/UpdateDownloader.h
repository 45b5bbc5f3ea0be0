#pragma once
// The main content download: sizes the main content, asks the user to confirm, tests the free
// storage, downloads with percentage, megabytes, a progress bar and the remaining time, then opens
// the language screen. Every panel and text exists as a portrait field and a landscape twin
// ("...Land"), and both are always set alike.
#include <cstdint>
#include <memory>
#include <string>

#include "delivery/DeliveryFailure.h"
#include "platform/asset_delivery.h"
#include "platform/engine.h"
#include "platform/widgets.h"

class CheckLang;
class UpdateChecker;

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
  // Download failed: what went wrong in the user's words, Retry, and going on with the content
  // already cached when it can be loaded.
  engine::GameObject* DownloadFailedUI = nullptr;
  engine::GameObject* DownloadFailedUILand = nullptr;
  engine::Text* DownloadFailedText = nullptr;
  engine::Text* DownloadFailedTextLand = nullptr;
  engine::GameObject* GoOnWithCachedUI = nullptr;
  engine::GameObject* GoOnWithCachedUILand = nullptr;
  // The catalog check: a size that cannot be had shows its network error, a damaged download is
  // retried from the catalogs. Found on the same object when the scene leaves it unset.
  UpdateChecker* updateChecker = nullptr;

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
  void RetryFailedDownload();
  void GoOnWithCachedContent();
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
  void ShowDownloadFailed(const std::string& error);
  void OfferCachedContent();
  UpdateChecker* Checker();
  bool PastSizing() const;

  // Only the newest size query counts; an older one that answers late changes nothing.
  int sizeQuery_ = 0;
  // Set by Retry: the size, once known again, goes straight on to the download.
  bool downloadWhenSized_ = false;
  DeliveryFailure::Kind lastFailure_ = DeliveryFailure::Kind::Other;

  // Completion callbacks outlive nothing: they check this before touching the component.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
