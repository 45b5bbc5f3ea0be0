// The asset delivery system over HTTP. Each request runs on a thread of its own; what it finds
// is adopted on the main thread, where its handle completes and it is traced. The catalog in use
// is an immutable snapshot swapped under a lock, so a request works on one catalog throughout.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <list>
#include <mutex>
#include <thread>
#include <variant>

#include "platform/asset_delivery.h"
#include "platform/asset_delivery/asset_reader.h"
#include "platform/asset_delivery/delivery_core.h"

namespace engine {

namespace {

namespace fs = std::filesystem;
using delivery::ByteProgress;
using delivery::CatalogEntry;
using delivery::Core;
using delivery::EnsureCached;
using delivery::Plan;
using delivery::Trim;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Holds its own copies of the id and the keys, so a locator handed to a caller stays usable after
// the catalog snapshot it was made from has been replaced.
class CatalogLocator final : public ResourceLocator {
 public:
  CatalogLocator(std::string id, std::vector<std::string> keys) : id_(std::move(id)), keys_(std::move(keys)) {}
  const std::string& locatorId() const override { return id_; }
  const std::vector<std::string>& Keys() const override { return keys_; }

 private:
  std::string id_;
  std::vector<std::string> keys_;
};

// A void request has no value to carry, and a struct cannot have a void member: std::monostate
// takes the place, so Launch can treat both kinds alike until it completes the handle.
template <class T>
using Slot = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// What a request's thread found: applied and traced on the main thread.
template <class T>
struct Outcome {
  std::string error;  // empty: success
  std::string detail;
  Slot<T> value{};
  std::function<void()> apply;  // main thread, before the handle completes
};

// Turns a key into a scene name by dropping the folders and one known extension:
// "levels/intro.scene.json" gives "intro". Without a slash find_last_of returns npos, and npos + 1
// wraps to 0, which keeps the whole key.
std::string SceneNameOf(const std::string& key) {
  std::string name = key.substr(key.find_last_of('/') + 1);
  // The longer extension is tried first, since ".json" would match "intro.scene.json" too and
  // leave "intro.scene". The size test is strict, so a name that is nothing but ".json" is kept
  // instead of becoming empty.
  for (std::string_view ext : {".scene.json", ".json"})
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
      name.resize(name.size() - ext.size());
      break;
    }
  return name;
}

class HttpAssetDelivery final : public AssetDeliveryService {
 public:
  explicit HttpAssetDelivery(HttpAssetDeliveryOptions options) : core_(std::make_shared<Core>(std::move(options))) {
    core_->mainLocation = core_->options.baseAddress + core_->options.mainCatalogPath;
    if (Runtime::Exists()) InstallResolver(Runtime::Current());
  }

  ~HttpAssetDelivery() override {
    // A client stopped just before it connects would still wait for its time-out: stop again
    // until every request has ended (woken as each ends).
    for (;;) {
      // StopAll runs without endedMutex_, which a job needs in order to report its end. The flags
      // are then read under that mutex, so a job cannot finish unnoticed between the look at them
      // and the wait.
      core_->stopper.StopAll();
      std::unique_lock lock(endedMutex_);
      bool running = false;
      for (auto& j : jobs_) running = running || !j->finished;
      if (!running) break;
      ended_.wait_for(lock, std::chrono::milliseconds(5));
    }
    for (auto& j : jobs_) j->thread.join();
  }

  // Prefers the catalog kept on the device and fetches one when ReadKept refuses it. Adopt is
  // called from apply, on the main thread and just before the handle completes, so a request that
  // fails on the way adopts nothing.
  OperationHandle<void> InitializeAsync() override {
    std::string location = core_->Location();
    // Traced as a catalog update: it reads or fetches the main catalog.
    return Launch<void>("catalog-update", location, [core = core_, location](ByteProgressFactory&) {
      Outcome<void> out;
      auto entry = std::make_shared<CatalogEntry>();
      std::string why;
      if (core->ReadKept(location, *entry, why)) {
        out.detail = "initialise: kept catalog";
      } else {
        std::string text;
        if (auto e = core->Fetch(location, *entry, text); !e.empty()) {
          out.error = why.empty() ? e : why + "; " + e;
          return out;
        }
        if (auto e = core->Keep(*entry, text); !e.empty()) {
          out.error = e;
          return out;
        }
        out.detail = why.empty() ? "initialise: fetched" : "initialise: fetched (" + why + ")";
      }
      out.apply = [core, entry] { core->Adopt(entry); };
      return out;
    });
  }

  // Downloads just the ".hash" document beside the catalog and compares it with the hash of the
  // catalog in use. The result is an empty list when they agree, or the one location when they
  // differ or no catalog is loaded yet; nothing is adopted here.
  OperationHandle<std::vector<std::string>> CheckForCatalogUpdates() override {
    std::string location = core_->Location();
    return Launch<std::vector<std::string>>("catalog-check", location, [core = core_, location](ByteProgressFactory&) {
      Outcome<std::vector<std::string>> out;
      std::string hash;
      if (auto e = FetchDocument(location + ".hash", core->Transfer(), hash); !e.empty()) {
        out.error = e;
        return out;
      }
      hash = Trim(hash);
      if (!IsSha256Hex(hash)) {
        out.error = location + ".hash: not a SHA-256 in hex";
        return out;
      }
      auto kept = core->Main();
      if (!kept || kept->hash != hash) out.value.push_back(location);
      out.detail = out.value.empty() ? "up to date" : "1 catalog to update";
      return out;
    });
  }

  // Fetches and keeps the listed catalogs one by one and adopts them together at the end. An
  // unknown id or a failed fetch at the second entry leaves the first one kept but not adopted,
  // since apply is set after the loop.
  OperationHandle<std::vector<std::shared_ptr<ResourceLocator>>> UpdateCatalogs(
      std::vector<std::string> catalogs) override {
    std::string location = core_->Location();
    // An empty list updates every catalog the service knows.
    if (catalogs.empty()) catalogs.push_back(location);
    std::string target;
    for (auto& c : catalogs) target += (target.empty() ? "" : " ") + c;
    using Result = std::vector<std::shared_ptr<ResourceLocator>>;
    return Launch<Result>("catalog-update", target, [core = core_, location, catalogs](ByteProgressFactory&) {
      Outcome<Result> out;
      std::vector<std::shared_ptr<const CatalogEntry>> entries;
      for (auto& id : catalogs) {
        if (id != location) {
          out.error = "unknown catalog " + Quoted(id) + " (the main catalog is " + location + ")";
          return out;
        }
        auto entry = std::make_shared<CatalogEntry>();
        std::string text;
        if (auto e = core->Fetch(id, *entry, text); !e.empty()) {
          out.error = e;
          return out;
        }
        if (auto e = core->Keep(*entry, text); !e.empty()) {
          out.error = e;
          return out;
        }
        out.value.push_back(std::make_shared<CatalogLocator>(id, entry->catalog.keys));
        entries.push_back(entry);
      }
      out.detail = std::to_string(entries.size()) + (entries.size() == 1 ? " catalog" : " catalogs");
      out.apply = [core, entries] {
        for (auto& e : entries) core->Adopt(e);
      };
      return out;
    });
  }

  OperationHandle<int64_t> GetDownloadSizeAsync(std::string key) override {
    return Launch<int64_t>("size", key, [core = core_, key](ByteProgressFactory&) {
      Outcome<int64_t> out;
      auto entry = core->Main();
      std::vector<CatalogPackage> all, missing;
      std::vector<std::string> damaged;
      out.error = Plan(*core, entry.get(), key, all, missing, out.value, &damaged);
      out.detail = std::to_string(out.value) + " bytes";
      if (!damaged.empty())
        out.detail += damaged.size() == 1 ? " (1 damaged copy on this device)"
                                          : " (" + std::to_string(damaged.size()) + " damaged copies on this device)";
      // Recorded before the answer is posted, so the caller finds it when the answer comes.
      std::lock_guard lock(core->mutex);
      // An earlier finding for this key is erased when no damage is found now, so
      // TakeDamagedCopies cannot return a stale list.
      if (damaged.empty())
        core->damagedCopies.erase(key);
      else
        core->damagedCopies[key] = std::move(damaged);
      return out;
    });
  }

  // Hands the list over once: the entry is moved out and erased, so a second call for the same key
  // returns an empty list until another size request records damage. The lock is needed because
  // size requests write the map from their own threads.
  std::vector<std::string> TakeDamagedCopies(std::string_view key) override {
    std::lock_guard lock(core_->mutex);
    auto it = core_->damagedCopies.find(key);
    if (it == core_->damagedCopies.end()) return {};
    auto out = std::move(it->second);
    core_->damagedCopies.erase(it);
    return out;
  }

  OperationHandle<void> DownloadDependenciesAsync(std::string key) override {
    return Launch<void>("download", key, [core = core_, key](ByteProgressFactory& makeProgress) {
      Outcome<void> out;
      auto entry = core->Main();
      std::vector<CatalogPackage> all, missing;
      int64_t bytes = 0;
      if (out.error = Plan(*core, entry.get(), key, all, missing, bytes); !out.error.empty()) return out;
      std::string moved;
      // Obstacles are moved before the first download starts. What was moved is added to the
      // detail and, on failure, to the error as well, so the trace tells of it either way.
      for (auto& p : missing)
        if (auto m = core->cache.MoveObstaclesAside(p); !m.empty()) moved += (moved.empty() ? "" : "; ") + m;
      auto progress = makeProgress(bytes);
      out.error = EnsureCached(*core, entry->location, missing, progress.get());
      out.detail = missing.empty()
                       ? "all cached"
                       : std::to_string(missing.size()) + (missing.size() == 1 ? " package, " : " packages, ") +
                             std::to_string(bytes) + " bytes";
      if (!moved.empty()) {
        out.detail += " (" + moved + ")";
        if (!out.error.empty()) out.error += " (" + moved + ")";
      }
      return out;
    });
  }

  OperationHandle<std::shared_ptr<Asset>> LoadAssetAsync(std::string key, const std::type_info& type) override {
    // A std::type_info cannot be copied, but it lives until the program ends, so its address may
    // be carried to the request's thread.
    const std::type_info* want = &type;
    auto h = Launch<std::shared_ptr<Asset>>("load", key, [core = core_, key, want](ByteProgressFactory& makeProgress) {
      Outcome<std::shared_ptr<Asset>> out;
      std::string path;
      const PackedAsset* packed = nullptr;
      std::shared_ptr<const PackageIndex> index;
      if (out.error = Prepare(*core, key, makeProgress, path, index, packed); !out.error.empty()) return out;
      out.value = ReadPackedAsset(path, *index, *packed, *want);
      out.detail = AssetTypeName(packed->type);
      return out;
    });
    // Releasing the last reference lets the asset go.
    std::weak_ptr<OperationState<std::shared_ptr<Asset>>> weak =
        std::static_pointer_cast<OperationState<std::shared_ptr<Asset>>>(h.base());
    // onRelease is stored in the state itself: a shared_ptr captured here would make the state own
    // itself and keep it alive. The weak reference is locked at release and clears the result the
    // state holds.
    h.state()->onRelease = [weak] {
      if (auto s = weak.lock()) s->result.reset();
    };
    return h;
  }

  // Reads the scene's text on a thread of its own, then has the scene built on the main thread. It
  // does not go through Launch, because its handle completes when Runtime::LoadScene does, not
  // when the thread's work is posted back. The last parameter is ignored.
  OperationHandle<Scene*> LoadSceneAsync(std::string key, LoadSceneMode mode, bool activateOnLoad, int) override {
    Runtime& rt = RequireRuntime();
    InstallResolver(rt);
    auto h = OperationHandle<Scene*>::Create();
    auto state = std::static_pointer_cast<OperationState<Scene*>>(h.base());
    if (mode != LoadSceneMode::Single || !activateOnLoad) {
      // The refusal is posted, so the caller has its handle, and can attach to it, before it
      // fails. BeginRealWork has not been called on this path, so nothing has to be ended.
      rt.Post([&rt, state, key] {
        std::string e = "scene " + Quoted(key) + ": only single-mode loads activated on load are supported";
        rt.Trace("request", {{"kind", "scene-load"}, {"target", key}, {"ok", false}, {"detail", e}});
        state->Fail(e);
      });
      return h;
    }
    rt.BeginRealWork();
    StartJob([core = core_, link = rt.link(), state, key] {
      std::string error, text;
      try {
        ByteProgressFactory makeProgress = [link, state, key](int64_t total) {
          return std::make_unique<ByteProgress>(link, state, key, total);
        };
        std::string path;
        const PackedAsset* packed = nullptr;
        std::shared_ptr<const PackageIndex> index;
        error = Prepare(*core, key, makeProgress, path, index, packed);
        // packed is set whenever Prepare returns an empty error, so testing error first keeps this
        // from reading a null pointer.
        if (error.empty() && packed->type != AssetType::Scene)
          error = "the asset " + Quoted(key) + " is a " + AssetTypeName(packed->type) + ", not a scene";
        // Offsets in the index count from the start of the data area, not of the file: with
        // dataStart 128, offset 64 and size 10, the bytes 192 to 201 are read.
        if (error.empty()) text = ReadFileRange(path, index->dataStart + packed->offset, packed->size);
      } catch (const std::exception& e) {
        error = e.what();
      }
      link->Post([state, key, error, text = std::move(text)]() mutable {
        Runtime& rt = Runtime::Current();
        rt.EndRealWork();
        auto fail = [&rt, state, key](const std::string& e) {
          rt.Trace("request", {{"kind", "scene-load"}, {"target", key}, {"ok", false}, {"detail", e}});
          state->Fail(e);
        };
        if (!error.empty()) return fail(error);
        SceneSource src;
        src.name = SceneNameOf(key);
        src.file = key;
        src.text = std::move(text);
        auto load = rt.LoadScene(std::move(src));
        load.OnCompleted([&rt, state, key, fail](const OperationHandle<Scene*>& r) {
          // The package arrived whole and as its catalog says: what cannot be read was published so.
          if (r.Status() != OperationStatus::Succeeded) return fail("the published scene is damaged: " + r.Error());
          Scene* scene = r.Result();
          rt.Trace("request",
                   {{"kind", "scene-load"}, {"target", key}, {"ok", true}, {"detail", scene ? scene->name() : ""}});
          state->Succeed(scene);
        });
      });
    });
    return h;
  }

  // Clears every package Plan lists for the key, cached or not, and answers whether they are all
  // gone. A package shared with other keys is cleared for them as well.
  OperationHandle<bool> ClearDependencyCacheAsync(std::string key) override {
    return Launch<bool>("clear", key, [core = core_, key](ByteProgressFactory&) {
      Outcome<bool> out;
      auto entry = core->Main();
      std::vector<CatalogPackage> all, missing;
      int64_t bytes = 0;
      if (out.error = Plan(*core, entry.get(), key, all, missing, bytes); !out.error.empty()) return out;
      out.value = true;
      for (auto& p : all) {
        auto lock = core->PackageLock(p.fileName);
        std::lock_guard guard(*lock);
        core->cache.ClearAllCachedVersions(PackageNameOf(p.fileName));
        std::error_code ec;
        // The folder is looked at again instead of relying on the call above. One folder left
        // makes the answer false, though the loop goes on with the others; if exists itself
        // reports an error, the package counts as cleared.
        if (fs::exists(core->cache.PackageFolder(PackageNameOf(p.fileName)), ec)) out.value = false;
      }
      out.detail = std::to_string(all.size()) + (all.size() == 1 ? " package" : " packages") +
                   (out.value ? " cleared" : ", not all cleared");
      return out;
    });
  }

  OperationHandle<std::vector<std::string>> GetExclusiveDependenciesAsync(std::string label) override {
    using Names = std::vector<std::string>;
    return Launch<Names>("dependencies", label, [core = core_, label](ByteProgressFactory&) {
      Outcome<Names> out;
      auto entry = core->Main();
      if (!entry) {
        out.error = "no catalog is loaded (initialise the asset delivery system first)";
        return out;
      }
      std::vector<const CatalogPackage*> only;
      if (!ExclusiveDependenciesOf(entry->catalog, label, only)) {
        out.error = "no key " + Quoted(label) + " in the catalog " + entry->location;
        return out;
      }
      for (auto* p : only) out.value.push_back(PackageNameOf(p->fileName));
      out.detail = std::to_string(only.size()) + (only.size() == 1 ? " package" : " packages") + " of its own";
      return out;
    });
  }

  std::vector<std::string> GetAllCachePaths() const override { return core_->cache.locations(); }
  bool compressionEnabled() const override { return core_->cache.compressionEnabled(); }
  void SetCompressionEnabled(bool on) override { core_->cache.SetCompressionEnabled(on); }
  bool ClearAllCachedVersions(std::string_view packageName) override {
    std::string name(packageName);
    // Strictly the package's own name: a stray separator must not reach another folder.
    return core_->cache.ClearAllCachedVersions(name);
  }
  // A new location drops the loaded catalog, so there is none to work with until another is
  // adopted; the same location again changes nothing. Requests already at work hold their own
  // shared pointer to the old catalog.
  void SetMainCatalogLocation(std::string location) override {
    std::lock_guard lock(core_->mutex);
    if (location == core_->mainLocation) return;
    core_->mainLocation = std::move(location);
    core_->main.reset();
  }

 private:
  using ByteProgressFactory = std::function<std::unique_ptr<ByteProgress>(int64_t total)>;

  struct Job {
    std::thread thread;
    std::atomic<bool> finished{false};
  };

  static Runtime& RequireRuntime() {
    if (!Runtime::Exists()) throw Error("asset delivery: no engine::Runtime exists to deliver the answer to");
    return Runtime::Current();
  }

  void InstallResolver(Runtime& rt) {
    // The runtime keeps this function, possibly longer than the service lives. A weak reference
    // keeps it from holding the core alive, and once the core is gone the function returns null
    // without an error.
    std::weak_ptr<Core> weak = core_;
    rt.SetAssetResolver(
        [weak](std::string_view key, const std::type_info& type, std::string& error) -> std::shared_ptr<Asset> {
          auto core = weak.lock();
          if (!core) return nullptr;
          return Resolve(*core, std::string(key), type, error);
        });
  }

  // Scene fields: from packages already cached, never a download on the main thread.
  static std::shared_ptr<Asset> Resolve(Core& core, const std::string& key, const std::type_info& type,
                                        std::string& error) {
    auto entry = core.Main();
    // No catalog, or a key it does not list, gives null with error untouched; the failures below
    // set error, so the caller can tell an unknown key from a known one that is unavailable.
    if (!entry) return nullptr;
    auto it = entry->catalog.assets.find(key);
    if (it == entry->catalog.assets.end()) return nullptr;
    const CatalogPackage* pkg = entry->catalog.FindPackage(it->second.package);
    if (!pkg || !core.cache.IsCached(*pkg)) {
      error = "the asset " + Quoted(key) + " is in the package " + it->second.package + ", which is not downloaded";
      return nullptr;
    }
    try {
      std::string path = core.cache.VerifiedPath(*pkg);
      auto index = core.Index(path);
      const PackedAsset* packed = index->Find(key);
      if (!packed) {
        error = "the package " + pkg->fileName + " holds no asset " + Quoted(key);
        return nullptr;
      }
      return ReadPackedAsset(path, *index, *packed, type);
    } catch (const std::exception& e) {
      error = e.what();
      return nullptr;
    }
  }

  // Downloads what key needs, then finds its bytes; "" when found.
  static std::string Prepare(Core& core, const std::string& key, ByteProgressFactory& makeProgress, std::string& path,
                             std::shared_ptr<const PackageIndex>& index, const PackedAsset*& packed) {
    auto entry = core.Main();
    std::vector<CatalogPackage> all, missing;
    int64_t bytes = 0;
    if (auto e = Plan(core, entry.get(), key, all, missing, bytes); !e.empty()) return e;
    auto it = entry->catalog.assets.find(key);
    // A key that Plan accepts need not be an asset address. This is checked ahead of the download,
    // so no bytes are fetched for a key that cannot be loaded.
    if (it == entry->catalog.assets.end()) return Quoted(key) + " is not an asset address of the catalog";
    if (!missing.empty()) {
      auto progress = makeProgress(bytes);
      if (auto e = EnsureCached(core, entry->location, missing, progress.get()); !e.empty()) return e;
    }
    const CatalogPackage* pkg = entry->catalog.FindPackage(it->second.package);
    path = core.cache.VerifiedPath(*pkg);
    // Looked up again after the download, because a clear running on another thread may have
    // removed the package in between.
    if (!core.cache.IsCached(*pkg)) return "the package " + pkg->fileName + " of " + Quoted(key) + " is not cached";
    index = core.Index(path);
    packed = index->Find(key);
    if (!packed) return "the package " + pkg->fileName + " holds no asset " + Quoted(key);
    return {};
  }

  // Threads that have finished are joined here, so jobs_ does not grow with each request of a long
  // session. work must not let an exception out: on this thread it would end the program, which is
  // why the callers catch inside.
  void StartJob(std::function<void()> work) {
    jobs_.remove_if([](const std::unique_ptr<Job>& j) {
      if (!j->finished) return false;
      j->thread.join();
      return true;
    });
    auto& job = *jobs_.emplace_back(std::make_unique<Job>());
    // The thread keeps a reference to its Job. The Job is owned by a unique_ptr in a list, so its
    // address holds while other jobs are added or removed.
    job.thread = std::thread([this, &job, work = std::move(work)] {
      work();
      std::lock_guard lock(endedMutex_);
      // Set under the mutex, so the destructor cannot read the old value and then miss the
      // notification.
      job.finished = true;
      ended_.notify_all();
    });
  }

  // The common path of the requests apart from scene loads: work runs on its own thread and
  // returns an Outcome, which is posted to the main thread, where it is applied, traced and turned
  // into the handle's result. A change that must happen on the main thread belongs in apply, not
  // in work.
  template <class T, class Work>
  OperationHandle<T> Launch(std::string kind, std::string target, Work work) {
    Runtime& rt = RequireRuntime();
    InstallResolver(rt);
    auto h = OperationHandle<T>::Create();
    auto state = std::static_pointer_cast<OperationState<T>>(h.base());
    rt.BeginRealWork();
    StartJob([link = rt.link(), state, kind = std::move(kind), target = std::move(target),
              work = std::move(work)]() mutable {
      Outcome<T> out;
      ByteProgressFactory makeProgress = [link, state, target](int64_t total) {
        return std::make_unique<ByteProgress>(link, state, target, total);
      };
      try {
        out = work(makeProgress);
      } catch (const std::exception& e) {
        out = Outcome<T>{};
        out.error = e.what();
      }
      link->Post([state, kind, target, out = std::move(out)]() mutable {
        Runtime& rt = Runtime::Current();
        rt.EndRealWork();
        bool ok = out.error.empty();
        // Applied ahead of the trace and Succeed, so code waiting on the handle finds the new
        // catalog in use when it is woken.
        if (ok && out.apply) out.apply();
        rt.Trace("request", {{"kind", kind}, {"target", target}, {"ok", ok}, {"detail", ok ? out.detail : out.error}});
        if (!ok) {
          state->Fail(out.error);
        } else if constexpr (std::is_void_v<T>) {
          state->Succeed();
        } else {
          state->Succeed(std::move(out.value));
        }
      });
    });
    return h;
  }

  // Shared with the request threads and with the functions they post. A posted function may still
  // run after the service is destroyed, and its copy keeps the core alive until then.
  std::shared_ptr<Core> core_;
  std::list<std::unique_ptr<Job>> jobs_;  // main thread only
  std::mutex endedMutex_;
  std::condition_variable ended_;  // a job has finished
};

}  // namespace

std::unique_ptr<AssetDeliveryService> MakeHttpAssetDelivery(HttpAssetDeliveryOptions options) {
  return std::make_unique<HttpAssetDelivery>(std::move(options));
}

}  // namespace engine
