// The façade the system calls, over the installed service.
#include "platform/asset_delivery.h"

#include "platform/engine/service_slot.h"

namespace engine {

namespace {
// The one slot behind both the AssetDelivery and the Caching functions. It is built on first use,
// so code that runs during static initialisation finds it constructed.
ServiceSlot<AssetDeliveryService>& Slot() {
  static ServiceSlot<AssetDeliveryService> slot("engine::AssetDelivery::Install()");
  return slot;
}
}  // namespace

// Serves the services that do not override it. The caller gets a handle on which Fail has been
// called before it is returned, not an exception, so "cannot tell" reaches it the way other failed
// requests do.
OperationHandle<std::vector<std::string>> AssetDeliveryService::GetExclusiveDependenciesAsync(std::string label) {
  auto h = OperationHandle<std::vector<std::string>>::Create();
  h.state()->Fail("this asset delivery service cannot list the packages of \"" + label + "\" that no other label needs");
  return h;
}

namespace AssetDelivery {

// The request functions below look the service up through here on each call. A caller should do
// the same and not keep the reference across Install, which replaces the service behind it.
AssetDeliveryService& Get() { return Slot().Get(); }
bool Installed() { return Slot().Installed(); }
// The previous service's destructor waits for its requests.
void Install(std::unique_ptr<AssetDeliveryService> service) { Slot().Install(std::move(service)); }

OperationHandle<void> InitializeAsync() { return Get().InitializeAsync(); }
OperationHandle<std::vector<std::string>> CheckForCatalogUpdates() { return Get().CheckForCatalogUpdates(); }
OperationHandle<std::vector<std::shared_ptr<ResourceLocator>>> UpdateCatalogs(std::vector<std::string> catalogs) {
  return Get().UpdateCatalogs(std::move(catalogs));
}
OperationHandle<int64_t> GetDownloadSizeAsync(std::string key) { return Get().GetDownloadSizeAsync(std::move(key)); }
std::vector<std::string> TakeDamagedCopies(std::string_view key) { return Get().TakeDamagedCopies(key); }
OperationHandle<void> DownloadDependenciesAsync(std::string key) {
  return Get().DownloadDependenciesAsync(std::move(key));
}
// Only the key travels on. An empty one is not stopped here, so a caller whose reference may be
// unset tests RuntimeKeyIsValid first.
OperationHandle<Scene*> LoadSceneAsync(const AssetReference& ref, LoadSceneMode mode, bool activateOnLoad,
                                       int priority) {
  return Get().LoadSceneAsync(ref.key, mode, activateOnLoad, priority);
}
OperationHandle<bool> ClearDependencyCacheAsync(std::string key) {
  return Get().ClearDependencyCacheAsync(std::move(key));
}
OperationHandle<std::vector<std::string>> GetExclusiveDependenciesAsync(std::string label) {
  return Get().GetExclusiveDependenciesAsync(std::move(label));
}

}  // namespace AssetDelivery

namespace Caching {
// These act on the cache of whichever service is installed at the moment of the call; they hold no
// cache state of their own.
std::vector<std::string> GetAllCachePaths() { return AssetDelivery::Get().GetAllCachePaths(); }
bool compressionEnabled() { return AssetDelivery::Get().compressionEnabled(); }
void SetCompressionEnabled(bool on) { AssetDelivery::Get().SetCompressionEnabled(on); }
bool ClearAllCachedVersions(std::string_view packageName) {
  return AssetDelivery::Get().ClearAllCachedVersions(packageName);
}
}  // namespace Caching

}  // namespace engine
