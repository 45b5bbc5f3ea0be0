#include "delivery/UpdateDownloader.h"

#include "delivery/DeliveryFailure.h"
#include "delivery/DownloadRules.h"
#include "delivery/StorageSpaceChecker.h"
#include "delivery/UpdateChecker.h"
#include "languages/CheckLang.h"
#include "launch/CustomDebug.h"
#include "launch/CustomFunction.h"
#include "platform/local_store.h"
#include "store/LocalDB.h"

namespace {

// Written on the way to the catalog viewer (0: it opens flat), so its presence also says that
// the catalog viewer has been reached before.
constexpr const char* kCatalogViewerReachedKey = "isVRPlatform";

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
  const int query = ++sizeQuery_;
  handle.OnCompleted([this, alive, query](const engine::OperationHandle<int64_t>& h) {
    // A query overtaken by a later one, or answering while a download runs, would put a size
    // warning over whatever the user sees now.
    if (!alive.expired() && query == sizeQuery_ && !PastSizing()) GetDownloadSize_Completed(h);
    auto owned = h;
    owned.Release();
  });
}

UpdateChecker* UpdateDownloader::Checker() {
  if (!updateChecker) updateChecker = GetComponent<UpdateChecker>();
  return updateChecker;
}

// The catalog check may hand over twice in a pass; a size that answers once the user has moved
// on (downloading, a warning or failure on screen, done) must not bring the size warning back.
bool UpdateDownloader::PastSizing() const {
  auto shown = [](engine::GameObject* o) { return o && o->activeSelf(); };
  return isDownloadStart || shown(RemainSpaceSizeUI) || shown(DownloadFailedUI) || shown(UpdateCompletedUI) ||
         shown(LanuageSelectionUI);
}

void UpdateDownloader::GetDownloadSize_Completed(const engine::OperationHandle<int64_t>& handle) {
  if (!handle.IsValid()) return;
  CustomDebug::Debug("=====GetDownloadSizeAsync=====");
  const bool download = std::exchange(downloadWhenSized_, false);
  if (handle.Status() != engine::OperationStatus::Succeeded) {
    // A size that could not be had is not "everything is cached", and no size to confirm: the
    // catalog check's network error, whose retry starts the check again.
    CustomDebug::Debug("download size of \"" + LabelForBundleDown + "\" failed: " + handle.Error());
    if (auto* checker = Checker()) {
      checker->ShowNetworkError(handle.Error());
    } else {
      ShowDownloadFailed(handle.Error());
    }
    return;
  }
  downloadSize = handle.Result();
  if (downloadSize <= 0) {
    GoToLanguageScreen();
    return;
  }
  auto size = DownloadRules::SizeTextOf(downloadSize);
  SetBoth(DownsizeText, DownsizeTextLand, size.text());
  SetBoth(RemainWarningHelpText, RemainWarningHelpTextLand, size.number + size.unit + "\nRequired");
  ShowSizeWarning(true);
  if (download) Start_Download();
}

void UpdateDownloader::Start_Download() {
  // One download at a time; a late tap finds the warning hidden already, as it never comes back
  // while a download runs.
  if (isDownloadStart) return;
  // No size known (the query failed, or nothing is left): nothing for the free-space rule to
  // weigh, and nothing to confirm.
  if (downloadSize <= 0) return;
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
  if (!ok) CustomDebug::Debug("download of \"" + LabelForBundleDown + "\" failed: " + asyncHandle.Error());
  const std::string error = ok ? std::string() : asyncHandle.Error();
  asyncHandle.Release();
  ShowDownloading(false);
  if (ok) {
    ShowCompleted(true);
    co_return;
  }
  // A failed download must not read as a completed update, nor loop back in silence.
  ShowDownloadFailed(error);
}

void UpdateDownloader::ShowDownloadFailed(const std::string& error) {
  lastFailure_ = DeliveryFailure::KindOf(error);
  const int lang = engine::LocalStore::Get().GetInt(LocalDBKey(LocalDB::DEVICELOCALE), 0);
  SetBoth(DownloadFailedText, DownloadFailedTextLand, DeliveryFailure::Words(lastFailure_, lang));
  ShowBoth(GoOnWithCachedUI, GoOnWithCachedUILand, false);
  ShowBoth(DownloadFailedUI, DownloadFailedUILand, true);
  OfferCachedContent();
}

// Going on needs saved content: a catalog viewer reached before (a first road may have its
// scene whole while the main content, with the pictures it shows, is not), and that scene whole
// in the cache, asked of the delivery system, as it knows which packages the scene needs.
void UpdateDownloader::OfferCachedContent() {
  if (!scene_catalog_viewer_level.RuntimeKeyIsValid()) return;
  if (!engine::LocalStore::Get().HasKey(kCatalogViewerReachedKey)) return;
  auto handle = engine::AssetDelivery::GetDownloadSizeAsync(scene_catalog_viewer_level.key);
  engine::Lifetime alive = lifetime();
  handle.OnCompleted([this, alive](const engine::OperationHandle<int64_t>& h) {
    const bool cached = h.Status() == engine::OperationStatus::Succeeded && h.Result() == 0;
    if (!alive.expired() && cached && DownloadFailedUI && DownloadFailedUI->activeSelf())
      ShowBoth(GoOnWithCachedUI, GoOnWithCachedUILand, true);
    auto owned = h;
    owned.Release();
  });
}

void UpdateDownloader::RetryFailedDownload() {
  if (isDownloadStart) return;
  ShowBoth(DownloadFailedUI, DownloadFailedUILand, false);
  ShowBoth(GoOnWithCachedUI, GoOnWithCachedUILand, false);
  // Damaged or missing on the host: the catalog in hand may be the stale one, so the check runs
  // again and hands over to a fresh size query.
  if (DeliveryFailure::ShouldRefetchCatalog(lastFailure_) && Checker()) {
    updateChecker->AfterCheckingConnection();
    return;
  }
  downloadWhenSized_ = true;
  QueryDownloadSize();
}

void UpdateDownloader::GoOnWithCachedContent() {
  if (isDownloadStart) return;
  ShowBoth(DownloadFailedUI, DownloadFailedUILand, false);
  ShowBoth(GoOnWithCachedUI, GoOnWithCachedUILand, false);
  GoToLanguageScreen();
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
  engine::LocalStore::Get().SetInt(kCatalogViewerReachedKey, 0);
  auto load =
      engine::AssetDelivery::LoadSceneAsync(scene_catalog_viewer_level, engine::LoadSceneMode::Single, true, 100);
  // Loaded, the main scene and this component with it are gone; a load that fails leaves them,
  // and the language screen gives way to the failure with its retry.
  engine::Lifetime alive = lifetime();
  load.OnCompleted([this, alive](const engine::OperationHandle<engine::Scene*>& h) {
    if (h.Status() == engine::OperationStatus::Succeeded && h.Result())
      engine::Debug::Log(h.Result()->name() + " successfully loaded.");
    else if (!alive.expired()) {
      engine::Debug::LogError("the catalog viewer could not be opened: " + h.Error());
      ShowBoth(LanuageSelectionUI, LanuageSelectionUILand, false);
      ShowDownloadFailed(h.Error());
    }
    auto owned = h;
    owned.Release();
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
      .Field("checkLang", &U::checkLang)
      .Field("DownloadFailedUI", &U::DownloadFailedUI)
      .Field("DownloadFailedUILand", &U::DownloadFailedUILand)
      .Field("DownloadFailedText", &U::DownloadFailedText)
      .Field("DownloadFailedTextLand", &U::DownloadFailedTextLand)
      .Field("GoOnWithCachedUI", &U::GoOnWithCachedUI)
      .Field("GoOnWithCachedUILand", &U::GoOnWithCachedUILand)
      .Field("updateChecker", &U::updateChecker);
  c.Operation("Download_Detect", &U::Download_Detect)
      .Operation("Start_Download", &U::Start_Download)
      .Operation("RetryDownloadButton", &U::RetryDownloadButton)
      .Operation("RetryConnectionErrorButton", &U::RetryConnectionErrorButton)
      .Operation("RetryFailedDownload", &U::RetryFailedDownload)
      .Operation("GoOnWithCachedContent", &U::GoOnWithCachedContent)
      .Operation("GoToLanguageScreen", &U::GoToLanguageScreen)
      .Operation("GoTo_next_scene", &U::GoTo_next_scene);
}
ENGINE_REGISTER_COMPONENT(UpdateDownloader, "UpdateDownloader")
