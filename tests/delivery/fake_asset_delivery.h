/*
 * Answers requests from values that a test sets beforehand, and notes what was asked. Most request
 * methods create a handle and queue its completion through Schedule; a hook in the runtime's Input
 * phase then runs CompleteDue, which finishes the entries whose time has come. Even a delay of 0
 * therefore needs the runtime to advance before the handle completes. Delay and failure are fixed
 * at the moment of the request, while result values are read at completion, so a test can still
 * change them in between. A Runtime must exist before the fake is constructed.
 */
#pragma once
// A scripted asset delivery system for the delivery components' tests. Each kind of request
// answers after a set number of seconds of the runtime's clock (negative: never, so the test
// completes it by hand through the handle it kept); the package cache is a list of real
// temporary folders.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/asset_delivery.h"
#include "platform/engine.h"

namespace delivery_test {

class Locator : public engine::ResourceLocator {
 public:
  Locator(std::string id, std::vector<std::string> keys) : id_(std::move(id)), keys_(std::move(keys)) {}
  const std::string& locatorId() const override { return id_; }
  const std::vector<std::string>& Keys() const override { return keys_; }

 private:
  std::string id_;
  std::vector<std::string> keys_;
};

class FakeAssetDelivery : public engine::AssetDeliveryService {
 public:
  // Schedule reads both values when the request is made; changing them later affects only later
  // requests.
  struct Answer {
    double afterSeconds = 0;  // negative: never by itself
    bool fails = false;
  };

  // ---- what the requests answer ----
  Answer initialize, check, update, size, download, sceneLoad, exclusive;
  std::vector<std::string> catalogsToUpdate;          // the check's result
  std::vector<std::vector<std::string>> locatorKeys;  // one locator per entry, for the update
  int64_t downloadSize = 0;
  std::map<std::string, int64_t> sizeOfKey;  // keys answered apart from downloadSize
  // By key: the damaged copies a size query found, told once.
  std::map<std::string, std::vector<std::string>, std::less<>> damagedCopies;
  std::string downloadError = "connection cut";
  std::string updateError = "catalog update failed";
  // Called when a download is asked for (a download that succeeds leaves nothing to download).
  std::function<void()> onDownloadSucceeded = [this] { downloadSize = 0; };
  // ClearAllCachedVersions really deletes below these folders, so they must be ones the test may
  // lose.
  std::vector<std::string> cachePaths;
  // The packages (cache names) that each label alone depends on.
  std::map<std::string, std::vector<std::string>> exclusivePackages;

  // ---- what was asked ----
  int initializations = 0, checks = 0, updates = 0;
  std::vector<std::vector<std::string>> updateRequests;
  std::vector<std::string> sizeQueries, downloads, sceneLoads, clearedVersions, exclusiveQueries, dependencyClears;
  std::vector<int> sceneLoadPriorities;
  std::string mainCatalogLocation;
  bool compression = true;
  // Holds the latest download only; a test that completes several by hand must copy each handle
  // before the next request.
  engine::OperationHandle<void> lastDownload;
  engine::OperationHandle<std::vector<std::string>> lastCheck;
  std::vector<std::unique_ptr<engine::Scene>> loadedScenes;

  FakeAssetDelivery() {
    hook_ = engine::Runtime::Current().AddPhaseHook(engine::Phase::Input, [this] { CompleteDue(); });
  }
  ~FakeAssetDelivery() override {
    // The hook captures this and must not outlive the fake. The runtime may already be gone at
    // this point, in which case there is nothing to remove.
    if (engine::Runtime::Exists()) engine::Runtime::Current().RemovePhaseHook(hook_);
  }

  engine::OperationHandle<void> InitializeAsync() override {
    ++initializations;
    auto h = engine::OperationHandle<void>::Create();
    Schedule(
        initialize, [s = h.state()](bool ok) { ok ? s->Succeed() : s->Fail("initialise failed"); }, h.base());
    return h;
  }
  engine::OperationHandle<std::vector<std::string>> CheckForCatalogUpdates() override {
    ++checks;
    auto h = engine::OperationHandle<std::vector<std::string>>::Create();
    lastCheck = h;
    Schedule(
        check, [this, s = h.state()](bool ok) { ok ? s->Succeed(catalogsToUpdate) : s->Fail("host unreachable"); },
        h.base());
    return h;
  }
  engine::OperationHandle<std::vector<std::shared_ptr<engine::ResourceLocator>>> UpdateCatalogs(
      std::vector<std::string> catalogs) override {
    ++updates;
    // The requested names are only noted. The answer depends on locatorKeys alone: two entries
    // give the locators "catalog0" and "catalog1", whatever was asked for.
    updateRequests.push_back(catalogs);
    auto h = engine::OperationHandle<std::vector<std::shared_ptr<engine::ResourceLocator>>>::Create();
    Schedule(
        update,
        [this, s = h.state()](bool ok) {
          if (!ok) return s->Fail(updateError);
          std::vector<std::shared_ptr<engine::ResourceLocator>> out;
          for (size_t i = 0; i < locatorKeys.size(); ++i)
            out.push_back(std::make_shared<Locator>("catalog" + std::to_string(i), locatorKeys[i]));
          s->Succeed(std::move(out));
        },
        h.base());
    return h;
  }
  std::vector<std::string> TakeDamagedCopies(std::string_view key) override {
    auto it = damagedCopies.find(key);
    if (it == damagedCopies.end()) return {};
    auto out = std::move(it->second);
    // Erasing the entry makes the report a one-time one: a second call for the same key returns an
    // empty list.
    damagedCopies.erase(it);
    return out;
  }
  engine::OperationHandle<int64_t> GetDownloadSizeAsync(std::string key) override {
    sizeQueries.push_back(key);
    auto h = engine::OperationHandle<int64_t>::Create();
    Schedule(
        size,
        [this, key, s = h.state()](bool ok) {
          if (!ok) return s->Fail("unknown key");
          // An entry in sizeOfKey wins even when it is 0. Such keys also keep their size after a
          // successful download, as the default onDownloadSucceeded resets downloadSize only.
          auto it = sizeOfKey.find(key);
          s->Succeed(it == sizeOfKey.end() ? downloadSize : it->second);
        },
        h.base());
    return h;
  }
  engine::OperationHandle<void> DownloadDependenciesAsync(std::string key) override {
    downloads.push_back(key);
    auto h = engine::OperationHandle<void>::Create();
    lastDownload = h;
    Schedule(
        download,
        [this, s = h.state()](bool ok) {
          if (!ok) return s->Fail(downloadError);
          // Runs before the handle succeeds, so code set off by the completion already sees the
          // new downloadSize. An empty function is skipped.
          if (onDownloadSucceeded) onDownloadSucceeded();
          s->Succeed();
        },
        h.base());
    return h;
  }
  engine::OperationHandle<std::shared_ptr<engine::Asset>> LoadAssetAsync(std::string, const std::type_info&) override {
    auto h = engine::OperationHandle<std::shared_ptr<engine::Asset>>::Create();
    // Fails before the handle is returned, without the queue, so the caller receives an operation
    // that is already done.
    h.state()->Fail("no assets here");
    return h;
  }
  engine::OperationHandle<engine::Scene*> LoadSceneAsync(std::string key, engine::LoadSceneMode, bool,
                                                         int priority) override {
    sceneLoads.push_back(key);
    sceneLoadPriorities.push_back(priority);
    auto h = engine::OperationHandle<engine::Scene*>::Create();
    Schedule(
        sceneLoad,
        [this, key, s = h.state()](bool ok) {
          if (!ok) return s->Fail("no such scene");
          // The handle carries a bare pointer, and the fake owns the scene until it is destroyed.
          // Holding scenes by unique_ptr keeps earlier pointers valid when the vector grows.
          loadedScenes.push_back(std::make_unique<engine::Scene>(key));
          s->Succeed(loadedScenes.back().get());
        },
        h.base());
    return h;
  }
  engine::OperationHandle<std::vector<std::string>> GetExclusiveDependenciesAsync(std::string label) override {
    exclusiveQueries.push_back(label);
    auto h = engine::OperationHandle<std::vector<std::string>>::Create();
    Schedule(
        exclusive,
        [this, label, s = h.state()](bool ok) {
          // A label without an entry fails even if the answer is set to succeed. A label with an
          // empty list succeeds with no packages.
          auto it = exclusivePackages.find(label);
          if (!ok || it == exclusivePackages.end()) return s->Fail("no key \"" + label + "\" in the catalog");
          s->Succeed(it->second);
        },
        h.base());
    return h;
  }
  engine::OperationHandle<bool> ClearDependencyCacheAsync(std::string key) override {
    dependencyClears.push_back(key);
    auto h = engine::OperationHandle<bool>::Create();
    // Reports success at once and deletes nothing; tests look at dependencyClears instead.
    h.state()->Succeed(true);
    return h;
  }

  std::vector<std::string> GetAllCachePaths() const override { return cachePaths; }
  bool compressionEnabled() const override { return compression; }
  void SetCompressionEnabled(bool on) override { compression = on; }
  // As the real cache does: the package's hash folders go, and its folder with them.
  bool ClearAllCachedVersions(std::string_view packageName) override {
    // Noted before the check for an empty name, so that a test can see such a call too.
    clearedVersions.emplace_back(packageName);
    bool any = false;
    // Joined to a location, an empty name would give the location itself, and remove_all would
    // wipe the whole cache folder.
    if (packageName.empty()) return false;
    for (auto& location : cachePaths) {
      std::error_code ec;
      any |= std::filesystem::remove_all(std::filesystem::path(location) / packageName, ec) > 0;
    }
    return any;
  }
  void SetMainCatalogLocation(std::string location) override { mainCatalogLocation = std::move(location); }

 private:
  struct Pending {
    double due;
    std::function<void(bool)> complete;
    bool fails;
    std::shared_ptr<engine::OperationStateBase> state;  // held until it completes, as a real service does
  };
  void Schedule(const Answer& a, std::function<void(bool)> complete,
                std::shared_ptr<engine::OperationStateBase> state) {
    // Nothing is queued, so the handle stays open until the test completes it through its own
    // copy.
    if (a.afterSeconds < 0) return;
    pending_.push_back({engine::Runtime::Current().time() + a.afterSeconds, std::move(complete), a.fails, state});
  }
  void CompleteDue() {
    // The small margin absorbs rounding in a clock summed from frame steps: ten steps of 0.1 add
    // up to slightly less than 1, and a one second answer would otherwise come a frame late.
    double now = engine::Runtime::Current().time() + 1e-9;
    // The list is moved out first because a completion may make a new request, which appends to
    // pending_ and could invalidate a loop over it. Such a request waits for the next run, even
    // with a delay of 0.
    auto due = std::move(pending_);
    pending_.clear();
    for (auto& p : due) {
      auto& s = p.state;
      // An operation the test has already completed by hand is dropped here as well, so it is not
      // completed twice.
      if (s->isDone() || !s->valid) continue;  // released: dropped
      if (p.due <= now)
        p.complete(!p.fails);
      else
        pending_.push_back(std::move(p));
    }
  }
  std::vector<Pending> pending_;
  int hook_ = 0;
};

}  // namespace delivery_test
