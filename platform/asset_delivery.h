#pragma once
// The asset delivery system: remote content catalogs listing packages, labels and asset keys;
// downloads of packages into the package cache; loads of assets and scenes from cached packages.
// Every call returns an operation handle whose state changes only on the main thread.
//
// The system reaches the installed service through the AssetDelivery façade; app/ installs the
// real one (content host over HTTP, package cache in the data folder), tests a real one on a
// temporary folder and a loopback host, or a double.
//
// Each request reports the trace event "request" with kind (catalog-check, catalog-update,
// size, download, load, scene-load; clear for cache clearing; dependencies), target (the key or catalog), ok
// and detail; a download also reports "download" events (target, done_bytes, total_bytes) as it
// progresses, with the runner's "progress" events (kind download, target, fraction, bytes, total).
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace engine {

// A key in a catalog, set in a scene ({"asset": "key"} or "key") and loaded later; unlike an
// asset field it is not resolved when the scene loads.
struct AssetReference {
  std::string key;
  bool RuntimeKeyIsValid() const { return !key.empty(); }
};
template <> struct FieldTraits<AssetReference> {
  static std::string Name() { return "asset reference"; }
  static std::string Parse(const Value& v, AssetReference& out, LoadContext&) {
    if (v.isNull()) {
      out.key.clear();
      return {};
    }
    return AssetKeyOf(v, out.key);
  }
};

// An updated catalog: enumerates its keys (package file names first, then labels and addresses).
class ResourceLocator {
 public:
  virtual ~ResourceLocator() = default;
  virtual const std::string& locatorId() const = 0;
  virtual const std::vector<std::string>& Keys() const = 0;
};

enum class LoadSceneMode { Single, Additive };

class AssetDeliveryService {
 public:
  virtual ~AssetDeliveryService() = default;
  // Reads the catalogs kept in the cache (or fetches the main catalog when none is kept).
  virtual OperationHandle<void> InitializeAsync() = 0;
  // Identifiers of catalogs whose published hash differs from the kept one.
  virtual OperationHandle<std::vector<std::string>> CheckForCatalogUpdates() = 0;
  virtual OperationHandle<std::vector<std::shared_ptr<ResourceLocator>>> UpdateCatalogs(std::vector<std::string> catalogs) = 0;
  // Bytes of the packages that key (a label or an address) depends on and that are not cached.
  virtual OperationHandle<int64_t> GetDownloadSizeAsync(std::string key) = 0;
  // The file names of the packages whose copy on this device the last size query of key found
  // damaged (there, with other bytes than its catalog's: counted as missing, so the size
  // includes them). Each is told once: the call forgets what it returns. A service that cannot
  // tell returns none.
  virtual std::vector<std::string> TakeDamagedCopies(std::string_view key) {
    (void)key;
    return {};
  }
  // Downloads those packages; percent complete by bytes. Fails when any package fails.
  virtual OperationHandle<void> DownloadDependenciesAsync(std::string key) = 0;
  virtual OperationHandle<std::shared_ptr<Asset>> LoadAssetAsync(std::string key, const std::type_info& type) = 0;
  virtual OperationHandle<Scene*> LoadSceneAsync(std::string key, LoadSceneMode mode, bool activateOnLoad, int priority) = 0;
  // Removes the cached packages that key depends on; the result tells whether all went.
  virtual OperationHandle<bool> ClearDependencyCacheAsync(std::string key) = 0;
  // Names (in the package cache, without ".bundle") of the packages that the label depends on
  // and that no other label of the catalog depends on: what can go without taking a package
  // from another content. Fails for a key the catalog does not have. Traced as kind
  // "dependencies". A service that cannot tell fails.
  virtual OperationHandle<std::vector<std::string>> GetExclusiveDependenciesAsync(std::string label);

  // The package cache.
  virtual std::vector<std::string> GetAllCachePaths() const = 0;
  virtual bool compressionEnabled() const = 0;
  virtual void SetCompressionEnabled(bool on) = 0;
  // Every cached version of the package named (file name without ".bundle"); whether any went.
  virtual bool ClearAllCachedVersions(std::string_view packageName) = 0;
  // Where the main catalog lies (base address + catalog path, without extension).
  virtual void SetMainCatalogLocation(std::string location) = 0;
};

// The façade the system calls. Handles are not released by themselves: callers release them.
namespace AssetDelivery {
AssetDeliveryService& Get();
bool Installed();
void Install(std::unique_ptr<AssetDeliveryService> service);

OperationHandle<void> InitializeAsync();
OperationHandle<std::vector<std::string>> CheckForCatalogUpdates();
OperationHandle<std::vector<std::shared_ptr<ResourceLocator>>> UpdateCatalogs(std::vector<std::string> catalogs);
OperationHandle<int64_t> GetDownloadSizeAsync(std::string key);
OperationHandle<void> DownloadDependenciesAsync(std::string key);
std::vector<std::string> TakeDamagedCopies(std::string_view key);
template <class T>
OperationHandle<std::shared_ptr<Asset>> LoadAssetAsync(std::string key) {
  return Get().LoadAssetAsync(std::move(key), typeid(T));
}
OperationHandle<Scene*> LoadSceneAsync(const AssetReference& ref, LoadSceneMode mode = LoadSceneMode::Single,
                                       bool activateOnLoad = true, int priority = 100);
OperationHandle<bool> ClearDependencyCacheAsync(std::string key);
OperationHandle<std::vector<std::string>> GetExclusiveDependenciesAsync(std::string label);
template <class T>
void Release(OperationHandle<T>& h) {
  h.Release();
}
}  // namespace AssetDelivery

namespace Caching {
std::vector<std::string> GetAllCachePaths();
bool compressionEnabled();
void SetCompressionEnabled(bool on);
bool ClearAllCachedVersions(std::string_view packageName);
}  // namespace Caching

// The real service: catalogs and packages from a content host over HTTP (formats in
// platform/asset_delivery/package_format.h), the package cache in the data folder
// ("<data>/packages"; catalogs are kept in "<data>/catalogs"). Requests run on threads of their
// own between BeginRealWork and EndRealWork of the runtime that started them; the answer of one
// that ends after its runtime is dropped (destroying the service stops and waits for its
// requests). While a runtime exists the service is its asset resolver, so scene fields resolve
// assets from cached packages.
struct HttpAssetDeliveryOptions {
  // The content host's base address, ending in "/": "http://127.0.0.1:8080/".
  std::string baseAddress;
  std::string dataFolder;
  // The main catalog, under the base address, without extension.
  std::string mainCatalogPath = "01_main_catalog";
  // For connecting and for each read of an answer.
  std::chrono::milliseconds timeout{15000};
  // Catalogs and hash files larger than this are refused.
  size_t maxCatalogBytes = 16 << 20;
};
std::unique_ptr<AssetDeliveryService> MakeHttpAssetDelivery(HttpAssetDeliveryOptions options);

}  // namespace engine
