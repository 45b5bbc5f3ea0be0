#pragma once
// One training content in the catalog viewer: its card and detail view, the size of its
// packages, the download (size confirmation, free-storage test, progress with the remaining time
// in the user's language), the delete (confirmation, progress, removal of the packages only this
// content needs) and play (clean-up of outdated packages, then the content scene with its load
// percentage). A failure shows its message in the detail view and leaves a control to go on.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/asset_delivery.h"
#include "platform/engine.h"
#include "platform/widgets.h"

class CatalogPrefab : public engine::Component {
 public:
  // ---- content settings ----
  std::string LabelForBundleDown;
  std::string BundleName;
  engine::AssetReference scene_content_level;
  engine::AssetReference imageSpriteRef;
  float remaintimeupdatedelta = 1;

  // ---- scene objects ----
  engine::GameObject* catalogprefab_ui = nullptr;
  engine::GameObject* CatalogDetailUI = nullptr;
  engine::GameObject* catalog_desc_ui = nullptr;
  engine::GameObject* UpdatableSizeWarningUI = nullptr;
  engine::GameObject* RemainSpaceSizeUI = nullptr;
  engine::GameObject* DownLoadingShowUI = nullptr;
  engine::GameObject* DeleteAlertUI = nullptr;
  engine::GameObject* DeleteWaitingUI = nullptr;
  engine::GameObject* DeleteCompletedUI = nullptr;
  engine::GameObject* LoadingUI = nullptr;
  engine::GameObject* blacksphere = nullptr;
  engine::GameObject* redsphere_background = nullptr;
  engine::GameObject* RedLineObject = nullptr;
  engine::GameObject* PlayButton = nullptr;
  engine::GameObject* DownLoadButton = nullptr;
  engine::GameObject* CataLogSelectButton = nullptr;
  engine::GameObject* CatalogCloseButton = nullptr;
  engine::GameObject* CatalogDeleteButton = nullptr;

  engine::Button* YesDownLoadButton = nullptr;
  engine::Button* NoDownLoadButton = nullptr;
  engine::Button* YesDeleteButton = nullptr;
  engine::Button* NoDeleteButton = nullptr;
  engine::Button* ReturnButton = nullptr;
  engine::Button* RetryButton = nullptr;

  engine::Text* DownsizeText = nullptr;
  engine::Text* required_text = nullptr;
  engine::Text* DownSizeButtontext = nullptr;
  engine::Text* RemainSpaceWarningText = nullptr;
  engine::Text* percentText = nullptr;
  engine::Text* DownRemainTimeText = nullptr;
  engine::Text* DeleteRemainTimeText = nullptr;
  engine::Image* deletePercentBarstatus = nullptr;
  engine::Text* sceneLoadingPercent = nullptr;
  engine::Text* discspace_text = nullptr;
  engine::Text* subtitiles_text = nullptr;
  engine::Image* CatalogImage = nullptr;
  engine::Image* DescriptionImage = nullptr;
  // Where a failed size query, download, delete or content load says what happened; its object
  // is shown with the message and hidden when the user goes on.
  engine::Text* failureText = nullptr;

  // ---- state ----
  int64_t downloadableSize = 0;
  // Whether the last size query answered; an unanswered one is never "everything cached".
  bool sizeKnown = false;
  bool isDownloadStart = false;
  engine::OperationHandle<void> asyncHandle;
  float deltati = 0;
  float curpercent = 0;
  float remainti = 0;
  std::vector<std::string> cachepaths;
  engine::OperationHandle<std::shared_ptr<engine::Asset>> imgHandle;
  engine::OperationHandle<engine::Scene*> sceneLoadingHandle;
  bool isDeleteCompleted = false;
  bool isDeleteSucceeded = false;
  bool isLoadingNextScene = false;
  float waitTi = 0;
  std::string ABOUT, MINUTES, SECONDS, HOUR;
  int langNum = 0;

  void ClickOnCatalog();
  void Download_Detect();
  void Start_Download();
  void RetryDownloadButton();
  void GoTo_next_scene();

  // The remaining-time words of a language number (any other number: English).
  struct Words {
    const char *about, *seconds, *minutes, *hour;
  };
  static Words WordsOf(int deviceLang);
  // What a person reads when the content could not be reached, sized, removed or opened.
  static std::string FailureMessage(std::string_view error, int lang);
  static std::string UnknownSizeText(int lang);
  // Said when the size query found the copy on the phone damaged: the download brings it again.
  static std::string DamagedCopyText(int lang);
  // Free megabytes as the detail view shows them: "2GB" above 1000, else "1000MB".
  static std::string FreeSpaceText(int32_t megabytes);

  void Start() override;
  void OnEnable() override;
  void Update() override;
  void OnDestroy() override;
  static void Bind(engine::ClassBuilder<CatalogPrefab>& c);

 private:
  void LoadPicture();
  void ShowPicture();
  void BeginDownload();
  void FinishDownload();
  engine::Routine DeleteProgressRoutine();
  void BeginContentLoad();
  void FinishContentLoad();
  engine::Routine HideBlackSphereRoutine();
  void AddHandlers();
  void OnSize(const engine::OperationHandle<int64_t>& h);
  void ShowDownloaded(bool downloaded);
  void Delete();
  void FinishDelete(const engine::OperationHandle<std::vector<std::string>>& h);
  void Play();
  void ShowFailure(bool on, std::string_view error = {});
  // The failure line with these words; none hides it.
  void ShowFailureLine(const std::string& words);

  std::string deleteError_;
  bool deleting_ = false;  // from the confirmed delete to the end of its progress
  engine::RoutineHandle deleteProgress_;
};
