#pragma once
// HTTP transfers of the asset delivery system: small documents (catalogs, hash files) and
// package downloads into the package cache, resumable with byte ranges.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "platform/asset_delivery/package_cache.h"

namespace httplib {
class Client;
}

namespace engine {

// Clients in flight, so that a shutdown can cut them off instead of waiting for time-outs.
class RequestStopper {
 public:
  bool stopping() const;
  void StopAll();
  // False when stopping already: the request must not start.
  bool Add(httplib::Client* c);
  void Remove(httplib::Client* c);

 private:
  std::mutex mutex_;
  std::set<httplib::Client*> clients_;
  std::atomic<bool> stopping_{false};  // read for every chunk received
};

struct TransferOptions {
  std::chrono::milliseconds timeout{15000};
  size_t maxDocumentBytes = 16 << 20;
  RequestStopper* stopper = nullptr;
};

// The body of a 200 answer at address into body; "" when done, else why not.
std::string FetchDocument(const std::string& address, const TransferOptions& options, std::string& body);

struct PackageDownload {
  std::string url;
  CatalogPackage package;
  const PackageCache* cache = nullptr;
  // Bytes that count towards the download being done; negative when a restart drops bytes
  // received earlier. Called on the transfer's thread.
  std::function<void(int64_t delta)> progress;
};

// Brings one package version into the cache: "" when its verified file is in place. Bytes kept
// from an interrupted attempt are resumed with a byte range (and If-Range with the host's
// validator) when the host answers 206; any other answer starts over. Bytes that do not match
// the catalog's SHA-256 are deleted.
std::string DownloadPackage(const PackageDownload& job, const TransferOptions& options, bool* resumed = nullptr);

}  // namespace engine
