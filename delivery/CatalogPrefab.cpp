/*
 * Drives one content card of the catalog: sizing, downloading, deleting and playing the content
 * behind LabelForBundleDown. Start picks the language, loads the picture, wires the buttons and
 * asks for the download size; the answer in OnSize chooses between the play and delete buttons and
 * the download button. Downloads, deletes and scene loads are asynchronous: a Begin or Delete step
 * sets a state flag and starts the operation, and a Finish step clears or sets flags and restores
 * the view. Update and the delete routine read the same flags and handles to show progress, so a
 * flag has to change before its handle is released. After a failed download and after each
 * finished delete the size is asked again, so the buttons follow what is cached.
 */
#include "delivery/CatalogPrefab.h"

#include "delivery/DeliveryFailure.h"
#include "delivery/DownloadRules.h"
#include "delivery/StorageSpaceChecker.h"
#include "languages/LangHelper.h"
#include "launch/CustomDebug.h"
#include "platform/file_system.h"
#include "platform/local_store.h"
#include "platform/tween.h"
#include "store/LocalDB.h"

namespace {

// The helpers accept null, so a card that leaves a widget unassigned still works without it.
void Show(engine::GameObject* o, bool on) {
  if (o) o->SetActive(on);
}
void Set(engine::Text* t, const std::string& s) {
  if (t) t->SetText(s);
}
// Null both for a missing object and for one without a button component; AddHandlers skips either.
engine::Button* ButtonOn(engine::GameObject* o) { return o ? o->GetComponent<engine::Button>() : nullptr; }

}  // namespace

// Code 1 is Spanish, 2 is Chinese, and anything else, including the 0 that Start uses when nothing
// is stored, gives English. The other texts here use the same codes.
CatalogPrefab::Words CatalogPrefab::WordsOf(int deviceLang) {
  switch (deviceLang) {
    case 1: return {"Faltan", "segundos", "minutos", "hora"};
    case 2: return {"关于", "秒", "分钟", "小时"};
    default: return {"About", "seconds", "minutes", "Hours"};
  }
}

std::string CatalogPrefab::FailureMessage(std::string_view error, int lang) {
  return DeliveryFailure::WordsFor(error, lang);
}

std::string CatalogPrefab::UnknownSizeText(int lang) {
  switch (lang) {
    case 1: return "Tamaño desconocido";
    case 2: return "大小未知";
    default: return "Size unknown";
  }
}

std::string CatalogPrefab::DamagedCopyText(int lang) {
  switch (lang) {
    case 1: return "La copia de este contenido en el tel\u00e9fono estaba da\u00f1ada. Desc\u00e1rgalo de nuevo.";
    case 2:
      return "\u624b\u673a\u4e0a\u7684\u6b64\u5185\u5bb9\u526f\u672c\u5df2\u635f\u574f\u3002\u8bf7\u91cd\u65b0\u4e0b"
             "\u8f7d\u3002";
    default: return "The copy of this content on the phone was damaged. Download it again.";
  }
}

// Takes megabytes and counts 1000 of them to a gigabyte, cutting off the remainder: 1000 gives
// "1000MB", 1001 gives "1GB" and 2999 gives "2GB".
std::string CatalogPrefab::FreeSpaceText(int32_t free) {
  return free > 1000 ? std::to_string(free / 1000) + "GB" : std::to_string(free) + "MB";
}

void CatalogPrefab::Start() {
  // Read first, because the completions started further down build their texts from langNum.
  langNum = engine::LocalStore::Get().GetInt("deviceLang", 0);
  auto w = WordsOf(langNum);
  ABOUT = w.about;
  SECONDS = w.seconds;
  MINUTES = w.minutes;
  HOUR = w.hour;
  LoadPicture();
  // Handlers are in place before the first size query, whose answer may show the buttons they
  // serve.
  AddHandlers();
  ClickOnCatalog();
}

void CatalogPrefab::OnDestroy() {
  // The picture stays loaded for as long as the card shows it.
  imgHandle.Release();
}

void CatalogPrefab::AddHandlers() {
  // The buttons live in this item's card; a handler lives as long as the item.
  auto on = [&](engine::Button* b, void (*effect)(CatalogPrefab&)) {
    if (!b) return;
    // The effects capture nothing, which lets them convert to plain function pointers; they reach
    // the item through the reference passed here.
    b->onClick.AddListener(*this, [this, effect] { effect(*this); });
  };
  on(ButtonOn(CataLogSelectButton), [](CatalogPrefab& p) {
    Show(p.catalogprefab_ui, false);
    Show(p.CatalogDetailUI, true);
  });
  on(ButtonOn(CatalogCloseButton), [](CatalogPrefab& p) {
    Show(p.catalogprefab_ui, true);
    Show(p.CatalogDetailUI, false);
  });
  on(ButtonOn(CatalogDeleteButton), [](CatalogPrefab& p) {
    // Clears an earlier message so that it does not stand beside the new question. The download
    // button does the same.
    p.ShowFailure(false);
    Show(p.catalog_desc_ui, false);
    Show(p.DeleteAlertUI, true);
  });
  on(YesDeleteButton, [](CatalogPrefab& p) {
    Show(p.DeleteAlertUI, false);
    Show(p.DeleteWaitingUI, true);
    p.Delete();
  });
  on(NoDeleteButton, [](CatalogPrefab& p) {
    Show(p.catalog_desc_ui, true);
    Show(p.DeleteAlertUI, false);
  });
  on(ReturnButton, [](CatalogPrefab& p) {
    Show(p.DownLoadButton, true);
    for (auto* o : {p.PlayButton, p.CatalogDeleteButton, p.CatalogDetailUI, p.DeleteCompletedUI}) Show(o, false);
  });
  on(ButtonOn(PlayButton), [](CatalogPrefab& p) { p.Play(); });
  on(ButtonOn(DownLoadButton), [](CatalogPrefab& p) {
    p.ShowFailure(false);
    Show(p.catalog_desc_ui, false);
    Show(p.UpdatableSizeWarningUI, true);
    // A size that could not be had is asked again while the user reads the dialog.
    if (!p.sizeKnown) p.Download_Detect();
  });
  on(RetryButton, [](CatalogPrefab& p) { p.RetryDownloadButton(); });
  on(YesDownLoadButton, [](CatalogPrefab& p) {
    Show(p.UpdatableSizeWarningUI, false);
    // Stays on when Start_Download finds too little space, as a backdrop to the warning; a
    // download that starts keeps it until FinishDownload.
    Show(p.redsphere_background, true);
    p.Start_Download();
  });
  on(NoDownLoadButton, [](CatalogPrefab& p) {
    Show(p.catalog_desc_ui, true);
    Show(p.UpdatableSizeWarningUI, false);
    // Left over from a free-space warning, the red sphere would stay behind the detail view.
    Show(p.redsphere_background, false);
  });
}

// The delete button stays hidden until a size answer of 0 shows that there is something to delete.
void CatalogPrefab::ClickOnCatalog() {
  Show(CatalogDeleteButton, false);
  Download_Detect();
}

void CatalogPrefab::Download_Detect() {
  // Without a valid scene key no query is made, and the buttons and size texts stay as they are.
  if (!scene_content_level.RuntimeKeyIsValid()) return;
  auto handle = engine::AssetDelivery::GetDownloadSizeAsync(LabelForBundleDown);
  // The handle has to be released even if the item is gone by the time the answer comes. So the
  // completion is not tied to the item, and the weak lifetime decides just whether OnSize may
  // touch it.
  engine::Lifetime alive = lifetime();
  handle.OnCompleted([this, alive](const engine::OperationHandle<int64_t>& h) {
    if (!alive.expired()) OnSize(h);
    // The handle arrives const, so it is released through a copy, after OnSize has read the
    // status, result and error.
    auto owned = h;
    owned.Release();
  });
}

// Sorts the answer into three cases: unknown size, nothing to download (0), or a positive number
// of bytes still missing.
void CatalogPrefab::OnSize(const engine::OperationHandle<int64_t>& h) {
  if (!h.IsValid()) return;
  // Only an answered query of nothing to download means "everything is cached".
  sizeKnown = h.Status() == engine::OperationStatus::Succeeded && h.Result() >= 0;
  if (!sizeKnown) {
    CustomDebug::Debug("download size of \"" + LabelForBundleDown + "\" failed: " + h.Error());
    // This 0 means unknown, not cached; sizeKnown tells the two apart, and while it is false the
    // download button asks again.
    downloadableSize = 0;
    // A query that succeeded with a negative size also counts as unknown, but it has no error to
    // report.
    if (h.Status() == engine::OperationStatus::Failed) ShowFailure(true, h.Error());
    const std::string unknown = UnknownSizeText(langNum);
    for (auto* t : {DownsizeText, required_text, DownSizeButtontext}) Set(t, unknown);
    Show(CatalogDeleteButton, false);
    ShowDownloaded(false);
    return;
  }
  downloadableSize = h.Result();
  // Zero missing bytes means the content can be played from the cache, so it can also be deleted.
  if (downloadableSize == 0) {
    ShowDownloaded(true);
    return;
  }
  const std::string size = DownloadRules::SizeTextOf(downloadableSize).text();
  for (auto* t : {DownsizeText, required_text, DownSizeButtontext}) Set(t, size);
  // Hidden here because ShowDownloaded(false) does not touch the delete button.
  Show(CatalogDeleteButton, false);
  ShowDownloaded(false);
  // A content that was downloaded and is now to be downloaded again says why, once.
  if (!engine::AssetDelivery::TakeDamagedCopies(LabelForBundleDown).empty()) ShowFailureLine(DamagedCopyText(langNum));
}

// Play and download exclude each other. The delete button is shown with play but is left alone for
// false, so callers passing false hide it themselves.
void CatalogPrefab::ShowDownloaded(bool downloaded) {
  Show(PlayButton, downloaded);
  Show(DownLoadButton, !downloaded);
  if (downloaded) Show(CatalogDeleteButton, true);
}

// The error is used when on is true; turning the line off passes empty words, which hide it.
void CatalogPrefab::ShowFailure(bool on, std::string_view error) {
  ShowFailureLine(on ? FailureMessage(error, langNum) : std::string());
}

void CatalogPrefab::ShowFailureLine(const std::string& words) {
  if (!failureText) return;
  // Empty words leave the old text in place, unseen, since the object is switched off next.
  if (!words.empty()) failureText->SetText(words);
  failureText->gameObject().SetActive(!words.empty());
}

void CatalogPrefab::Start_Download() {
  if (isDownloadStart) return;  // one download at a time
  // Compares the size from the last answer with the free space measured now. If it does not fit,
  // no download starts and the warning shows the free space.
  if (DownloadRules::FitsFreeSpace(downloadableSize, StorageSpaceChecker::Getspacesize())) {
    Show(DownLoadingShowUI, true);
    BeginDownload();
    return;
  }
  Show(RemainSpaceSizeUI, true);
  Set(RemainSpaceWarningText, FreeSpaceText(StorageSpaceChecker::Getspacesize()));
}

// Goes back to the size dialog instead of starting at once. Its yes button runs the space check
// again, so space freed in the meantime counts.
void CatalogPrefab::RetryDownloadButton() {
  Show(RemainSpaceSizeUI, false);
  Show(UpdatableSizeWarningUI, true);
}

// The catalog menu hides every item, which would stop a routine of the item while its download,
// delete or content load goes on: their ends are completions for the item's lifetime instead,
// and the delete's progress picks up again when the item shows (OnEnable).
void CatalogPrefab::BeginDownload() {
  Show(redsphere_background, true);
  // Set before the operation starts, so a completion that came at once would still have the last
  // word when FinishDownload clears it.
  isDownloadStart = true;
  // Time and percentage start from zero, so the estimate is not skewed by an earlier download.
  deltati = 0;
  curpercent = 0;
  // Kept in a member before the completion is attached, because both Update and FinishDownload
  // read it from there.
  asyncHandle = engine::AssetDelivery::DownloadDependenciesAsync(LabelForBundleDown);
  asyncHandle.OnCompleted(lifetime(), [this](const engine::OperationHandle<void>&) { FinishDownload(); });
}

void CatalogPrefab::FinishDownload() {
  // Cleared first so that Update stops asking the handle for its percentage before the handle is
  // released below.
  isDownloadStart = false;
  Show(DownLoadingShowUI, false);
  Show(catalog_desc_ui, true);
  Show(redsphere_background, false);
  const bool ok = asyncHandle.Status() == engine::OperationStatus::Succeeded;
  // Status and error are copied out while the handle is still held; the message is built after the
  // release.
  const std::string error = asyncHandle.Error();
  if (!ok) CustomDebug::Debug("download of \"" + LabelForBundleDown + "\" failed: " + error);
  asyncHandle.Release();
  if (ok) {
    ShowDownloaded(true);
    return;
  }
  // A failed download is not a downloaded content: say so, and size what is still missing.
  ShowFailure(true, error);
  // A known size leaves the failure message standing, unless a damaged copy has its own line to
  // show; a size query that fails replaces it with its own error.
  Download_Detect();
}

void CatalogPrefab::Update() {
  if (isDownloadStart) {
    deltati += engine::Time::deltaTime();
    const float p = asyncHandle.PercentComplete();
    // The fraction is cut, not rounded: 0.756 shows as 75%, so 100% does not appear before the
    // download reports it.
    Set(percentText, std::to_string(static_cast<int>(p * 100)) + "%");
    auto r = DownloadRules::EstimateRemainingTime(p, remaintimeupdatedelta, {deltati, curpercent, remainti});
    switch (r.kind) {
      // The previous estimate stays on screen until the next one is due.
      case DownloadRules::RemainingCase::NotDue: break;
      case DownloadRules::RemainingCase::Hour: Set(DownRemainTimeText, ABOUT + "1 " + HOUR); break;
      case DownloadRules::RemainingCase::Seconds:
        // With English words and n of 45 this reads "About 45 seconds".
        Set(DownRemainTimeText, ABOUT + " " + std::to_string(r.n) + " " + SECONDS);
        break;
      case DownloadRules::RemainingCase::Minutes:
        Set(DownRemainTimeText, ABOUT + " " + std::to_string(r.n) + " " + MINUTES);
        break;
    }
  }
  if (isLoadingNextScene) {
    waitTi += engine::Time::deltaTime();
    // The loading percentage is rewritten after more than 0.2 seconds have gathered, not on each
    // frame.
    if (waitTi > 0.2f) {
      waitTi = 0;
      Set(sceneLoadingPercent, std::to_string(static_cast<int>(sceneLoadingHandle.PercentComplete() * 100)) + "%");
    }
  }
}

// Starts two things side by side: a timed progress bar and the query for the packages to clear.
// The bar's routine restores the view once both are done.
void CatalogPrefab::Delete() {
  Show(redsphere_background, true);
  // Both results are reset before the routine starts; a true value left from an earlier delete
  // would let it end before this one has finished.
  isDeleteCompleted = false;
  isDeleteSucceeded = false;
  deleting_ = true;
  deleteProgress_ = StartCoroutine(DeleteProgressRoutine());
  cachepaths.clear();
  // Only the packages no other label needs go: the main content and the other contents keep
  // what they share with this one. The progress waits for the answer.
  auto h = engine::AssetDelivery::GetExclusiveDependenciesAsync(LabelForBundleDown);
  engine::Lifetime alive = lifetime();
  h.OnCompleted([this, alive](const engine::OperationHandle<std::vector<std::string>>& done) {
    if (!alive.expired()) FinishDelete(done);
    auto owned = done;
    owned.Release();
  });
}

// Clears the listed packages, then removes leftover folders matching BundleName from each cache
// location. With no list, no package is cleared, but the folder pass still runs.
void CatalogPrefab::FinishDelete(const engine::OperationHandle<std::vector<std::string>>& h) {
  bool ok = h.Status() == engine::OperationStatus::Succeeded;
  deleteError_ = ok ? "" : h.Error();
  if (!ok) CustomDebug::Debug("packages of \"" + LabelForBundleDown + "\" not listed: " + h.Error());
  if (ok)
    for (auto& name : h.Result()) engine::Caching::ClearAllCachedVersions(name);
  // Asked after the clearing, so the folder pass works on the cache locations as they are now.
  cachepaths = engine::Caching::GetAllCachePaths();
  for (auto& location : cachepaths) {
    if (!engine::FileSystem::DirectoryExists(location)) continue;
    for (auto& folder : engine::FileSystem::GetDirectories(location)) {
      if (!engine::FileSystem::DirectoryExists(folder) || !DownloadRules::FolderNameMatches(folder, BundleName))
        continue;
      // Without recursion: a folder that still holds a package another label needs stays.
      if (!engine::FileSystem::DeleteDirectory(folder)) CustomDebug::Debug("package folder kept: " + folder);
    }
  }
  // Success means that the package list was obtained; what the clearing achieved is measured by
  // the next size query. It is set before isDeleteCompleted because the routine reads it once that
  // flag is true.
  isDeleteSucceeded = ok;
  isDeleteCompleted = true;
}

// The bar runs on time, not on measured progress: c grows by 0.2 every 0.2 seconds up to about 3,
// so the fill goes from 0.2/3 (about 7%) to full in roughly three seconds. After that the routine
// waits, polling, until FinishDelete has reported.
engine::Routine CatalogPrefab::DeleteProgressRoutine() {
  float c = 0.2f;
  if (deletePercentBarstatus) deletePercentBarstatus->SetFillAmount(c / 3);
  co_await engine::WaitSeconds(0.2);
  for (;;) {
    Set(DeleteRemainTimeText, ABOUT + "2.8" + "s");
    if (!(c < 3)) break;
    c = c + 0.2f;
    if (deletePercentBarstatus) deletePercentBarstatus->SetFillAmount(c / 3);
    co_await engine::WaitSeconds(0.2);
  }
  while (!isDeleteCompleted) co_await engine::WaitSeconds(0.2);
  // From here OnEnable no longer restarts the routine, as the delete is over.
  deleting_ = false;
  Show(redsphere_background, false);
  Show(DeleteWaitingUI, false);
  Show(catalog_desc_ui, true);
  if (isDeleteSucceeded) {
    Show(PlayButton, false);
    Show(DownLoadButton, true);
    Show(CatalogDeleteButton, false);
  } else {
    // The play and delete buttons are left as they were, since without a list no package was
    // cleared.
    ShowFailure(true, deleteError_);
  }
  // What is cached now decides the buttons, whatever the clearing managed.
  Download_Detect();
}

void CatalogPrefab::OnEnable() {
  // A delete still marked as running without its routine means the item was hidden meanwhile. The
  // bar starts again from the beginning; if FinishDelete has already run, its flags are kept and
  // the view is restored once the bar is full.
  if (deleting_ && !deleteProgress_.IsRunning()) deleteProgress_ = StartCoroutine(DeleteProgressRoutine());
}

void CatalogPrefab::GoTo_next_scene() { Play(); }

void CatalogPrefab::Play() {
  if (isLoadingNextScene) return;  // one load at a time
  ShowFailure(false);
  // Done before the load begins, while this item has no scene load of its own under way.
  DownloadRules::CleanUpOutdatedPackages(BundleName);
  BeginContentLoad();
}

// Covers the view with the dark sphere, hides the card and starts the scene load. The handle is a
// member because Update shows its percentage and FinishContentLoad reads its outcome.
void CatalogPrefab::BeginContentLoad() {
  isLoadingNextScene = true;
  waitTi = 0;
  Show(LoadingUI, true);
  Show(blacksphere, true);
  // Fades in over half a second while the load already runs, so a load can fail before the fade
  // has ended.
  if (blacksphere) engine::Tweens::MaterialAlpha(*blacksphere, 1, 0.5f);
  for (auto* o : {RedLineObject, catalogprefab_ui, CatalogDetailUI}) Show(o, false);
  engine::LocalStore::Get().SetInt(LocalDBKey(LocalDB::CV_DIRECTO_CONTENT), 0);
  sceneLoadingHandle =
      engine::AssetDelivery::LoadSceneAsync(scene_content_level, engine::LoadSceneMode::Single, true, 100);
  sceneLoadingHandle.OnCompleted(lifetime(),
                                 [this](const engine::OperationHandle<engine::Scene*>&) { FinishContentLoad(); });
}

void CatalogPrefab::FinishContentLoad() {
  const bool ok = sceneLoadingHandle.Status() == engine::OperationStatus::Succeeded;
  const std::string error = sceneLoadingHandle.Error();
  if (!ok) CustomDebug::Debug("content scene \"" + scene_content_level.key + "\" failed: " + error);
  // Cleared before the release below, so Update does not read a released handle, and so Play can
  // be used again after a failure.
  isLoadingNextScene = false;
  Show(LoadingUI, false);
  sceneLoadingHandle.Release();
  // The picture goes with the item (OnDestroy), not while the card may still be drawn.
  if (ok) return;
  // Never a black screen: the sphere fades back and the detail view says what happened.
  if (blacksphere) {
    // Stops a fade-in that may still be running; otherwise two fades would pull the same alpha in
    // opposite directions.
    engine::Tweens::Kill(*blacksphere);
    engine::Tweens::MaterialAlpha(*blacksphere, 0, 0.5f);
  }
  Show(RedLineObject, true);
  // The card stays hidden, because it and the detail view take turns, as in the select and close
  // handlers.
  Show(CatalogDetailUI, true);
  ShowFailure(true, error);
  // Once faded; an item hidden meanwhile leaves a sphere that is already clear.
  if (gameObject().activeInHierarchy()) StartCoroutine(HideBlackSphereRoutine());
}

engine::Routine CatalogPrefab::HideBlackSphereRoutine() {
  // Matches the half-second fade-out started in FinishContentLoad; if one changes, the other must
  // too, or the sphere vanishes mid-fade.
  co_await engine::WaitSeconds(0.5);
  Show(blacksphere, false);
}

void CatalogPrefab::LoadPicture() {
  // Without a picture key there is no load to wait for, so the texts are filled in at once.
  if (!imageSpriteRef.RuntimeKeyIsValid()) {
    ShowPicture();
    return;
  }
  imgHandle = engine::AssetDelivery::LoadAssetAsync<engine::Sprite>(imageSpriteRef.key);
  imgHandle.OnCompleted(lifetime(), [this](const engine::OperationHandle<std::shared_ptr<engine::Asset>>& h) {
    if (h.Status() == engine::OperationStatus::Succeeded) {
      // A loaded asset that is not a sprite gives null here, and both images keep what they had.
      // The images get a bare pointer, so imgHandle has to keep the asset loaded.
      auto* sprite = dynamic_cast<engine::Sprite*>(h.Result().get());
      if (sprite && CatalogImage) CatalogImage->SetSprite(sprite);
      if (sprite && DescriptionImage) DescriptionImage->SetSprite(sprite);
    }
    // Runs after a failed load too, so a missing picture does not cost the texts.
    ShowPicture();
  });
}

// Sets the two texts beside the picture, not the picture itself. The language chosen in this run
// comes before the saved one.
void CatalogPrefab::ShowPicture() {
  // A content without a picture still shows its caption language and the free storage.
  Set(subtitiles_text, LangHelper::curSelectedLanguage.value_or(LangHelper::GetSavedLanguage()));
  Set(discspace_text, FreeSpaceText(StorageSpaceChecker::Getspacesize()));
}

void CatalogPrefab::Bind(engine::ClassBuilder<CatalogPrefab>& c) {
  using P = CatalogPrefab;
  // The bound names are strings of their own, so renaming a member leaves its bound name unchanged
  // until the string is edited as well.
  c.Field("LabelForBundleDown", &P::LabelForBundleDown)
      .Field("BundleName", &P::BundleName)
      .Field("scene_content_level", &P::scene_content_level)
      .Field("imageSpriteRef", &P::imageSpriteRef)
      .Field("remaintimeupdatedelta", &P::remaintimeupdatedelta)
      .Field("catalogprefab_ui", &P::catalogprefab_ui)
      .Field("CatalogDetailUI", &P::CatalogDetailUI)
      .Field("catalog_desc_ui", &P::catalog_desc_ui)
      .Field("UpdatableSizeWarningUI", &P::UpdatableSizeWarningUI)
      .Field("RemainSpaceSizeUI", &P::RemainSpaceSizeUI)
      .Field("DownLoadingShowUI", &P::DownLoadingShowUI)
      .Field("DeleteAlertUI", &P::DeleteAlertUI)
      .Field("DeleteWaitingUI", &P::DeleteWaitingUI)
      .Field("DeleteCompletedUI", &P::DeleteCompletedUI)
      .Field("LoadingUI", &P::LoadingUI)
      .Field("blacksphere", &P::blacksphere)
      .Field("redsphere_background", &P::redsphere_background)
      .Field("RedLineObject", &P::RedLineObject)
      .Field("PlayButton", &P::PlayButton)
      .Field("DownLoadButton", &P::DownLoadButton)
      .Field("CataLogSelectButton", &P::CataLogSelectButton)
      .Field("CatalogCloseButton", &P::CatalogCloseButton)
      .Field("CatalogDeleteButton", &P::CatalogDeleteButton)
      .Field("YesDownLoadButton", &P::YesDownLoadButton)
      .Field("NoDownLoadButton", &P::NoDownLoadButton)
      .Field("YesDeleteButton", &P::YesDeleteButton)
      .Field("NoDeleteButton", &P::NoDeleteButton)
      .Field("ReturnButton", &P::ReturnButton)
      .Field("RetryButton", &P::RetryButton)
      .Field("DownsizeText", &P::DownsizeText)
      .Field("required_text", &P::required_text)
      .Field("DownSizeButtontext", &P::DownSizeButtontext)
      .Field("RemainSpaceWarningText", &P::RemainSpaceWarningText)
      .Field("percentText", &P::percentText)
      .Field("DownRemainTimeText", &P::DownRemainTimeText)
      .Field("DeleteRemainTimeText", &P::DeleteRemainTimeText)
      .Field("deletePercentBarstatus", &P::deletePercentBarstatus)
      .Field("sceneLoadingPercent", &P::sceneLoadingPercent)
      .Field("discspace_text", &P::discspace_text)
      .Field("subtitiles_text", &P::subtitiles_text)
      .Field("CatalogImage", &P::CatalogImage)
      .Field("DescriptionImage", &P::DescriptionImage)
      .Field("failureText", &P::failureText);
  // Play is reachable by name through GoTo_next_scene, which just forwards to it.
  c.Operation("ClickOnCatalog", &P::ClickOnCatalog)
      .Operation("Download_Detect", &P::Download_Detect)
      .Operation("Start_Download", &P::Start_Download)
      .Operation("RetryDownloadButton", &P::RetryDownloadButton)
      .Operation("GoTo_next_scene", &P::GoTo_next_scene);
}
ENGINE_REGISTER_COMPONENT(CatalogPrefab, "CatalogPrefab")
