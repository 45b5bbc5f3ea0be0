#include "delivery/UpdateChecker.h"

#include "delivery/CatalogPathManager.h"
#include "delivery/DeliveryFailure.h"
#include "delivery/DownloadRules.h"
#include "delivery/UpdateDownloader.h"
#include "launch/CustomDebug.h"
#include "launch/CustomFunction.h"
#include "platform/app_settings.h"
#include "platform/file_system.h"
#include "platform/local_store.h"
#include "store/LocalDB.h"

UpdateChecker::UpdateChecker() : pingAddress(engine::AppSettings::Get("probe_address", "127.0.0.1")) {}

void UpdateChecker::CheckUpdate() {
  CustomFunction::GoArraySetActive(ICCfailedUI, false);
  CustomFunction::GoArraySetActive(InternetConnectionUI, true);
  StartCoroutine(CoroutineICC());
}

engine::Routine UpdateChecker::CoroutineICC() {
  co_await engine::WaitSeconds(3);
  auto reach = engine::Application::internetReachability();
  if (reach != engine::NetworkReachability::ReachableViaCarrierDataNetwork &&
      reach != engine::NetworkReachability::ReachableViaLocalAreaNetwork) {
    CustomFunction::GoArraySetActive(ICCfailedUI, true);
    CustomFunction::GoArraySetActive(InternetConnectionUI, false);
    co_return;
  }
  // A later probe replaces one still watched: the newest call of CheckUpdate counts.
  ping = engine::Ping::Start(pingAddress);
  pingStartTime = static_cast<float>(engine::Time::time());
}

void UpdateChecker::Update() {
  if (!ping) return;
  // Completion alone counts, whatever the reply time.
  if (ping->isDone()) {
    InternetAvailable();
    ping = nullptr;
  } else if (static_cast<float>(engine::Time::time()) - pingStartTime >= waitingTime) {
    CustomFunction::GoArraySetActive(ICCfailedUI, true);
    CustomFunction::GoArraySetActive(InternetConnectionUI, false);
    ping = nullptr;
  }
}

void UpdateChecker::InternetAvailable() {
  CustomFunction::GoArraySetActive(ICCfailedUI, false);
  CustomFunction::GoArraySetActive(InternetConnectionUI, false);
  AfterCheckingConnection();
}

void UpdateChecker::InternetIsNotAvailable() {
  CustomFunction::GoArraySetActive(ICCfailedUI, true);
  CustomFunction::GoArraySetActive(InternetConnectionUI, false);
}

void UpdateChecker::AfterCheckingConnection() {
  Nox::CatalogPathManager::SetCatalogPath(mainCatalogPath);
  cachepaths.clear();
  cachepaths = engine::Caching::GetAllCachePaths();
  engine::Caching::SetCompressionEnabled(false);
  // A later existing location replaces an earlier one's list; none keeps the last pass's.
  for (auto& location : cachepaths)
    if (engine::FileSystem::DirectoryExists(location))
      subdirectoryEntries = engine::FileSystem::GetDirectories(location);
  CustomFunction::GoArraySetActive(NetworkErrorUI, false);
  CustomFunction::GoArraySetActive(CheckingUpdateUI, true);
  Invoke("InvokeReady", 4.0f);
  StartCoroutine(checkUpdate());
}

engine::Routine UpdateChecker::checkUpdate() {
  auto init = engine::AssetDelivery::InitializeAsync();
  co_await engine::WaitFor(init);
  init.Release();

  auto check = engine::AssetDelivery::CheckForCatalogUpdates();
  co_await engine::WaitFor(check);
  bool ok = check.Status() == engine::OperationStatus::Succeeded;
  std::string error = ok ? "" : check.Error();
  if (ok && !check.Result().empty()) {
    auto update = engine::AssetDelivery::UpdateCatalogs(check.Result());
    co_await engine::WaitFor(update);
    // Catalogs that could not be brought up to date are a network error like a failed check:
    // the records and the download would be measured against stale catalogs.
    ok = update.Status() == engine::OperationStatus::Succeeded;
    if (!ok) error = update.Error();
    if (ok) CompareAndRecord(update.Result());
    update.Release();
  }
  if (ok) {
    flg2 = true;
    if (flg1) GetReadyTodownload();
  } else {
    ShowNetworkError(error);
  }
  check.Release();
}

void UpdateChecker::ShowNetworkError(const std::string& error) {
  const auto kind = DeliveryFailure::KindOf(error);
  // The scene's words are for a server out of reach (and for what has no words of its own).
  const bool own = kind != DeliveryFailure::Kind::NoConnection && kind != DeliveryFailure::Kind::Other;
  const int lang = engine::LocalStore::Get().GetInt(LocalDBKey(LocalDB::DEVICELOCALE), 0);
  for (auto* t : networkErrorReason) {
    if (!t) continue;
    if (own) t->SetText(DeliveryFailure::Words(kind, lang));
    t->gameObject().SetActive(own);
  }
  CustomFunction::GoArraySetActive(networkErrorMessage, !own || networkErrorReason.empty());
  CustomFunction::GoArraySetActive(NetworkErrorUI, true);
}

void UpdateChecker::CompareAndRecord(const std::vector<std::shared_ptr<engine::ResourceLocator>>& locators) {
  if (!subdirectoryEntries) return;
  // The package keys of all updated catalogs together, in whatever order a catalog lists its
  // keys: a folder that any of them names is still in use. A catalog without package keys names
  // every folder, so nothing is outdated.
  std::vector<const std::string*> packages;
  bool any = false;
  for (auto& locator : locators) {
    if (!locator) continue;
    any = true;
    bool hasPackage = false;
    for (auto& key : locator->Keys()) {
      if (key.find("_all_") == std::string::npos) continue;
      hasPackage = true;
      packages.push_back(&key);
    }
    if (!hasPackage) return;
  }
  if (!any) return;
  auto& store = engine::LocalStore::Get();
  int n = 0;  // lives for this pass: the next record looks from here for a free index
  for (auto& entry : *subdirectoryEntries) {
    const std::string asPackage = entry + ".bundle";
    flg = false;
    for (auto* key : packages) {
      if (asPackage.find(*key) != std::string::npos) {
        flg = true;
        break;
      }
    }
    if (flg || DownloadRules::IsRecorded(entry)) continue;
    while (n <= DownloadRules::kLastRecordIndex && store.HasKey(DownloadRules::RecordKey(n))) ++n;
    // Past the last index no reader looks: a record there would be written again every pass.
    if (n > DownloadRules::kLastRecordIndex) {
      CustomDebug::Debug("outdated package not recorded, every record is taken: " + entry);
      return;
    }
    store.SetString(DownloadRules::RecordKey(n), entry);
  }
}

void UpdateChecker::InvokeReady() {
  if (flg2)
    GetReadyTodownload();
  else
    flg1 = true;
}

void UpdateChecker::GetReadyTodownload() {
  CustomFunction::GoArraySetActive(CheckingUpdateUI, false);
  if (updateDownloader) updateDownloader->Download_Detect();
}

void UpdateChecker::Bind(engine::ClassBuilder<UpdateChecker>& c) {
  c.Field("CheckingUpdateUI", &UpdateChecker::CheckingUpdateUI)
      .Field("NetworkErrorUI", &UpdateChecker::NetworkErrorUI)
      .Field("networkErrorMessage", &UpdateChecker::networkErrorMessage)
      .Field("networkErrorReason", &UpdateChecker::networkErrorReason)
      .Field("InternetConnectionUI", &UpdateChecker::InternetConnectionUI)
      .Field("ICCfailedUI", &UpdateChecker::ICCfailedUI)
      .Field("updateDownloader", &UpdateChecker::updateDownloader)
      .Field("mainCatalogPath", &UpdateChecker::mainCatalogPath);
  c.Operation("CheckUpdate", &UpdateChecker::CheckUpdate)
      .Operation("InternetAvailable", &UpdateChecker::InternetAvailable)
      .Operation("InternetIsNotAvailable", &UpdateChecker::InternetIsNotAvailable)
      .Operation("AfterCheckingConnection", &UpdateChecker::AfterCheckingConnection)
      .Operation("InvokeReady", &UpdateChecker::InvokeReady)
      .Operation("GetReadyTodownload", &UpdateChecker::GetReadyTodownload);
}
ENGINE_REGISTER_COMPONENT(UpdateChecker, "UpdateChecker")
