#pragma once
// What the HTTP asset delivery service shares with its requests' threads and its asset resolver:
// the catalog in use (an immutable snapshot swapped under a lock), the package cache, the kept
// catalogs, and the download of a key's packages with its progress.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/asset_delivery.h"
#include "platform/asset_delivery/http_transfer.h"
#include "platform/asset_delivery/package_cache.h"
#include "platform/asset_delivery/package_format.h"

namespace engine::delivery {

std::string Trim(std::string s);

struct CatalogEntry {
  std::string location;  // base address + catalog path, without extension
  std::string hash;
  Catalog catalog;
};

// Outlives the service while requests or posted completions hold it.
struct Core {
  explicit Core(HttpAssetDeliveryOptions o) : options(std::move(o)), cache(options.dataFolder) {}

  HttpAssetDeliveryOptions options;
  PackageCache cache;
  RequestStopper stopper;

  std::mutex mutex;  // guards what follows
  std::string mainLocation;
  std::shared_ptr<const CatalogEntry> main;
  std::map<std::string, std::shared_ptr<std::mutex>> packageLocks;
  std::map<std::string, std::shared_ptr<const PackageIndex>> indexes;  // by verified path
  // By key: the packages whose damaged copy its last size query found, until they are taken.
  std::map<std::string, std::vector<std::string>, std::less<>> damagedCopies;

  TransferOptions Transfer();
  std::string Location();
  std::shared_ptr<const CatalogEntry> Main();
  // Takes entry as the catalog in use, unless the main catalog moved meanwhile.
  void Adopt(std::shared_ptr<const CatalogEntry> entry);
  // One download of a package at a time, whichever requests want it.
  std::shared_ptr<std::mutex> PackageLock(const std::string& fileName);
  // The index of a verified package file, read once.
  std::shared_ptr<const PackageIndex> Index(const std::string& path);

  std::string KeptPath(const std::string& location, const char* ext) const;
  static std::string PackageUrl(const std::string& location, const std::string& fileName);
  // The published catalog at location, checked against its hash file; "" when fetched.
  std::string Fetch(const std::string& location, CatalogEntry& out, std::string& text);
  std::string Keep(const CatalogEntry& entry, const std::string& text);
  // The kept catalog of location; false (with why, when something unreadable was there)
  // otherwise.
  bool ReadKept(const std::string& location, CatalogEntry& out, std::string& why);
};

// Percent complete by bytes, posted to the main thread as bytes arrive, and "download" (and the
// runner's "progress") events at most four times a second, and when the last byte is in. Used
// by one thread.
class ByteProgress {
 public:
  // A download with bytes to fetch is traced from its start, before the first byte arrives.
  ByteProgress(std::shared_ptr<RuntimeLink> link, std::shared_ptr<OperationStateBase> state, std::string target,
               int64_t total)
      : link_(std::move(link)), state_(std::move(state)), target_(std::move(target)), total_(total) {
    if (total_ > 0) Trace(Clock::now());
  }
  void Add(int64_t delta);

 private:
  using Clock = std::chrono::steady_clock;
  void Trace(Clock::time_point now);

  std::shared_ptr<RuntimeLink> link_;
  std::shared_ptr<OperationStateBase> state_;
  std::string target_;
  int64_t total_;
  int64_t done_ = 0, traced_ = 0;
  bool tracedOnce_ = false;
  float posted_ = -1;
  Clock::time_point lastPost_{}, lastTrace_{};
};

// The packages key depends on, those of them not cached, and the bytes of those; "" when the
// catalog has the key. damaged, when given, gets the file names of the missing ones whose copy
// in the cache is there with other bytes.
std::string Plan(Core& core, const CatalogEntry* entry, const std::string& key, std::vector<CatalogPackage>& all,
                 std::vector<CatalogPackage>& missing, int64_t& bytes, std::vector<std::string>* damaged = nullptr);
// Brings the packages into the cache, one at a time; "" when all are there.
std::string EnsureCached(Core& core, const std::string& location, const std::vector<CatalogPackage>& packages,
                         ByteProgress* progress);

}  // namespace engine::delivery
