#include "delivery/UpdateDownloader.h"

#include "delivery/DownloadRules.h"
#include "delivery/StorageSpaceChecker.h"
#include "languages/CheckLang.h"
#include "launch/CustomDebug.h"
#include "launch/CustomFunction.h"
#include "platform/local_store.h"

namespace {

void SetBoth(engine::Text* portrait, engine::Text* land, const std::string& text) {
  if (portrait) portrait->SetText(text);
  if (land) land->SetText(text);
}

void ShowBoth(engine::GameObject* portrait, engine::GameObject* land, bool on) {
  CustomFunction::GoArraySetActive({portrait, land}, on);
}

}  // namespace

void UpdateDownloader::ShowSizeWarning(bool on) { ShowBoth(UpdatableSizeWarningUI, UpdatableSizeWarningUILand, on); }
void UpdateDownloader::ShowFreeSpaceWarning(bool on) { ShowBoth(RemainSpaceSizeUI, RemainSpaceSizeUILand, on); }
void UpdateDownloader::ShowDownloading(bool on) { ShowBoth(DownLoadingShowUI, DownLoadingShowUILand, on); }
void UpdateDownloader::ShowCompleted(bool on) { ShowBoth(UpdateCompletedUI, UpdateCompletedUILand, on); }

void UpdateDownloader::Download_Detect() {
  CustomDebug::Debug("=====Download_Detect=====");
  if (!scene_catalog_viewer_level.RuntimeKeyIsValid()) return;
  QueryDownloadSize();
}

void UpdateDownloader::QueryDownloadSize() {
  auto handle = engine::AssetDelivery::GetDownloadSizeAsync(LabelForBundleDown);
  engine::Lifetime alive = lifetime();
  handle.OnCompleted([this, alive](const engine::OperationHandle<int64_t>& h) {
    if (!alive.expired()) GetDownloadSize_Completed(h);
    auto owned = h;
    owned.Release();
  });
}

void UpdateDownloader::GetDownloadSize_Completed(const engine::OperationHandle<int64_t>& handle) {
  if (!handle.IsValid()) return;
  CustomDebug::Debug("=====GetDownloadSizeAsync=====");
  if (handle.Status() != engine::OperationStatus::Succeeded) {
    // A size that could not be had is not "everything is cached": the user stays on the size
    // warning, with the last size known, and can try again.
    CustomDebug::Debug("download size of \"" + LabelForBundleDown + "\" failed: " + handle.state()->error);
    ShowSizeWarning(true);
    return;
  }
  downloadSize = handle.Result();
  if (downloadSize <= 0) {
    GoToLanguageScreen();
    return;
  }
  ShowSizeWarning(true);
  auto size = DownloadRules::SizeTextOf(downloadSize);
  SetBoth(DownsizeText, DownsizeTextLand, size.text());
  SetBoth(RemainWarningHelpText, RemainWarningHelpTextLand, size.number + size.unit + "\nRequired");
}

void UpdateDownloader::Start_Download() {
  if (isDownloadStart) return;  // one download at a time
  ShowSizeWarning(false);
  if (DownloadRules::FitsFreeSpace(downloadSize, StorageSpaceChecker::Getspacesize())) {
    ShowDownloading(true);
    StartCoroutine(DownLoad_Coroutine());
    return;
  }
  ShowFreeSpaceWarning(true);
  // Asked again for each text, as storage may change between them.
  if (RemainSpaceWarningText)
    RemainSpaceWarningText->SetText(std::to_string(StorageSpaceChecker::Getspacesize()) + "MB\nAvailable");
  if (RemainSpaceWarningTextLand)
    RemainSpaceWarningTextLand->SetText(std::to_string(StorageSpaceChecker::Getspacesize()) + "MB\nAvailable");
}

void UpdateDownloader::RetryDownloadButton() {
  ShowSizeWarning(true);
  ShowFreeSpaceWarning(false);
}

void UpdateDownloader::RetryConnectionErrorButton() {}

engine::Routine UpdateDownloader::DownLoad_Coroutine() {
  isDownloadStart = true;
  // A retry starts its estimate afresh rather than from the failed attempt's fraction.
  deltati = 0;
  curpercent = 0;
  asyncHandle = engine::AssetDelivery::DownloadDependenciesAsync(LabelForBundleDown);
  co_await engine::WaitFor(asyncHandle);
  isDownloadStart = false;
  const bool ok = asyncHandle.Status() == engine::OperationStatus::Succeeded;
  if (!ok && asyncHandle.state())
    CustomDebug::Debug("download of \"" + LabelForBundleDown + "\" failed: " + asyncHandle.state()->error);
  asyncHandle.Release();
  ShowDownloading(false);
  if (ok) {
    ShowCompleted(true);
    co_return;
  }
  // A failed download must not read as a completed update: back to the size warning, with the
  // size asked again (what did arrive is cached and no longer counts).
  QueryDownloadSize();
}

void UpdateDownloader::Update() {
  if (!isDownloadStart) return;
  deltati += engine::Time::deltaTime();
  const float p = asyncHandle.PercentComplete();
  SetBoth(percentText, percentTextLand, std::to_string(static_cast<int>(p * 100)) + "%");
  const int64_t totalMB = downloadSize / 1000000;
  const auto doneMB = static_cast<int64_t>(static_cast<float>(totalMB) * p);
  SetBoth(CurrentDownloadedSizeText, CurrentDownloadedSizeTextLand,
          std::to_string(doneMB) + "/" + std::to_string(totalMB == 0 ? 1 : totalMB) + "MB");
  if (percentBarStatus) percentBarStatus->SetFillAmount(p);
  if (percentBarStatusLand) percentBarStatusLand->SetFillAmount(p);
  auto estimate = DownloadRules::EstimateRemainingTime(p, remaintimeupdatedelta, {deltati, curpercent, remainti});
  if (estimate.kind != DownloadRules::RemainingCase::NotDue)
    SetBoth(DownRemainTimeText, DownRemainTimeTextLand, DownloadRules::RemainingTimeText(estimate));
}

void UpdateDownloader::GoToLanguageScreen() {
  ShowCompleted(false);
  ShowBoth(LanuageSelectionUI, LanuageSelectionUILand, true);
  if (checkLang) checkLang->LanguageScreen();
}

void UpdateDownloader::GoTo_next_scene() {
  DownloadRules::CleanUpOutdatedPackages(mainBundleName);
  engine::LocalStore::Get().SetInt("isVRPlatform", 0);
  auto load =
      engine::AssetDelivery::LoadSceneAsync(scene_catalog_viewer_level, engine::LoadSceneMode::Single, true, 100);
  // The main scene, and this component with it, is gone by the time the load completes.
  load.OnCompleted([](const engine::OperationHandle<engine::Scene*>& h) {
    if (h.Status() == engine::OperationStatus::Succeeded && h.Result())
      engine::Debug::Log(h.Result()->name() + " successfully loaded.");
  });
}

void UpdateDownloader::Bind(engine::ClassBuilder<UpdateDownloader>& c) {
  using U = UpdateDownloader;
  c.Field("UpdatableSizeWarningUI", &U::UpdatableSizeWarningUI)
      .Field("UpdatableSizeWarningUILand", &U::UpdatableSizeWarningUILand)
      .Field("DownsizeText", &U::DownsizeText)
      .Field("DownsizeTextLand", &U::DownsizeTextLand)
      .Field("RemainWarningHelpText", &U::RemainWarningHelpText)
      .Field("RemainWarningHelpTextLand", &U::RemainWarningHelpTextLand)
      .Field("RemainSpaceSizeUI", &U::RemainSpaceSizeUI)
      .Field("RemainSpaceSizeUILand", &U::RemainSpaceSizeUILand)
      .Field("RemainSpaceWarningText", &U::RemainSpaceWarningText)
      .Field("RemainSpaceWarningTextLand", &U::RemainSpaceWarningTextLand)
      .Field("DownLoadingShowUI", &U::DownLoadingShowUI)
      .Field("DownLoadingShowUILand", &U::DownLoadingShowUILand)
      .Field("percentText", &U::percentText)
      .Field("percentTextLand", &U::percentTextLand)
      .Field("percentBarStatus", &U::percentBarStatus)
      .Field("percentBarStatusLand", &U::percentBarStatusLand)
      .Field("CurrentDownloadedSizeText", &U::CurrentDownloadedSizeText)
      .Field("CurrentDownloadedSizeTextLand", &U::CurrentDownloadedSizeTextLand)
      .Field("DownRemainTimeText", &U::DownRemainTimeText)
      .Field("DownRemainTimeTextLand", &U::DownRemainTimeTextLand)
      .Field("UpdateCompletedUI", &U::UpdateCompletedUI)
      .Field("UpdateCompletedUILand", &U::UpdateCompletedUILand)
      .Field("LanuageSelectionUI", &U::LanuageSelectionUI)
      .Field("LanuageSelectionUILand", &U::LanuageSelectionUILand)
      .Field("scene_catalog_viewer_level", &U::scene_catalog_viewer_level)
      .Field("LabelForBundleDown", &U::LabelForBundleDown)
      .Field("remaintimeupdatedelta", &U::remaintimeupdatedelta)
      .Field("checkLang", &U::checkLang);
  c.Operation("Download_Detect", &U::Download_Detect)
      .Operation("Start_Download", &U::Start_Download)
      .Operation("RetryDownloadButton", &U::RetryDownloadButton)
      .Operation("RetryConnectionErrorButton", &U::RetryConnectionErrorButton)
      .Operation("GoToLanguageScreen", &U::GoToLanguageScreen)
      .Operation("GoTo_next_scene", &U::GoTo_next_scene);
}
ENGINE_REGISTER_COMPONENT(UpdateDownloader, "UpdateDownloader")
