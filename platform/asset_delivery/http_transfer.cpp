/*
 * Fetches over HTTP, either a whole document into memory or a package into the cache's partial
 * file. Package bytes pass from the HTTP callbacks through a writer with its own thread, which
 * hashes and writes them in order; the file is renamed into place once its size and SHA-256 match
 * the catalog. An interrupted transfer can leave the partial file with the host's description of
 * its copy beside it, and the next attempt continues from there. When a stopper is given, clients
 * register with it so that another thread can end their requests. Failures come back as text, and
 * an empty string means success.
 */
#include "platform/asset_delivery/http_transfer.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/file_system/atomic_file.h"
#include "platform/http/http_client_util.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A client registered with the stopper for its lifetime.
class TrackedClient {
 public:
  TrackedClient(const std::string& origin, const TransferOptions& o)
      : client_(http::MakeClient(origin)), stopper_(o.stopper) {
    // The client takes whole seconds and the microseconds left over: a time-out of 2500 ms becomes
    // 2 s and 500000 us.
    auto sec = std::chrono::duration_cast<std::chrono::seconds>(o.timeout);
    auto usec = std::chrono::duration_cast<std::chrono::microseconds>(o.timeout - sec);
    client_.set_connection_timeout(sec.count(), usec.count());
    client_.set_read_timeout(sec.count(), usec.count());
    client_.set_write_timeout(sec.count(), usec.count());
    client_.set_keep_alive(false);
    client_.set_follow_location(false);
    // Without a stopper the client counts as registered. Add refuses once StopAll has run, which
    // makes usable() false, so no request starts during a shutdown.
    registered_ = !stopper_ || stopper_->Add(&client_);
  }
  ~TrackedClient() {
    // A destructor's body runs before the members are destroyed, so the stopper forgets client_
    // while it still exists and StopAll cannot reach a dead client.
    if (stopper_ && registered_) stopper_->Remove(&client_);
  }
  httplib::Client& get() { return client_; }
  bool usable() const { return registered_ && client_.is_valid(); }
  bool stopping() const { return stopper_ && stopper_->stopping(); }

 private:
  httplib::Client client_;
  RequestStopper* stopper_;
  bool registered_ = false;
};

// The partial file and its hash, fed through buffers of their own (the library hands over a few
// KB at a time). A full buffer is hashed and written by a thread of the writer's own while the
// transfer thread fills the next, and sent to the disk as the file grows, so that the final
// fsync has little left to wait for. A write error is reported by the next call.
class PartWriter {
 public:
  static constexpr size_t kBuffer = 1 << 20;
  static constexpr uint64_t kWriteBack = 8 << 20;

  PartWriter(int fd, uint64_t start, Sha256& hash)
      : fd_(fd), hash_(hash), flushedTo_(start), startedTo_(start), worker_([this] { Work(); }) {
    filling_.reserve(kBuffer);
    inFlight_.reserve(kBuffer);
  }
  ~PartWriter() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  PartWriter(const PartWriter&) = delete;
  PartWriter& operator=(const PartWriter&) = delete;

  std::string Append(const char* data, size_t n) {
    filling_.insert(filling_.end(), data, data + n);
    return filling_.size() >= kBuffer ? Hand() : std::string();
  }
  // Everything appended is hashed and in the file (not yet synced).
  std::string Flush() {
    if (auto e = Hand(); !e.empty()) return e;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    return error_;
  }
  // After the file was emptied for a fresh start; the caller resets the hash after this.
  void Restart() {
    // With the worker idle and filling_ emptied, no old byte can reach the file or the hash after
    // the restart.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    filling_.clear();
    flushedTo_ = startedTo_ = 0;
  }

 private:
  // Waits for the worker to finish the previous buffer, then swaps buffers, so at most one is in
  // flight and the bytes reach the hash and the file in the order they were appended. An error
  // from that earlier buffer is returned here and the new one is not handed on.
  std::string Hand() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    if (!error_.empty()) return error_;
    if (filling_.empty()) return {};
    filling_.swap(inFlight_);
    filling_.clear();
    busy_ = true;
    lock.unlock();
    changed_.notify_all();
    return {};
  }
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return busy_ || quit_; });
      // A buffer already handed over is still written when quit_ is set; the thread ends at the
      // next turn, when busy_ is false.
      if (!busy_) return;
      lock.unlock();
      // The lock is free during the slow work. busy_ stays true meanwhile, and Hand, Flush and
      // Restart wait for it to fall before they go on, so inFlight_ and the counters have one user
      // at a time.
      hash_.Update(inFlight_.data(), inFlight_.size());
      std::string e = WriteAll(fd_, inFlight_.data(), inFlight_.size());
      if (e.empty()) {
        flushedTo_ += inFlight_.size();
#ifdef __linux__
        // Starts the write-out without waiting for it, once at least 8 MiB have gathered: with
        // buffers of 1 MiB, about every eighth one.
        if (flushedTo_ - startedTo_ >= kWriteBack) {
          ::sync_file_range(fd_, static_cast<off_t>(startedTo_), static_cast<off_t>(flushedTo_ - startedTo_),
                            SYNC_FILE_RANGE_WRITE);
          startedTo_ = flushedTo_;
        }
#endif
      }
      lock.lock();
      if (!e.empty()) error_ = e;
      busy_ = false;
      changed_.notify_all();
    }
  }

  int fd_;
  Sha256& hash_;
  std::vector<char> filling_;       // the transfer thread's
  std::vector<char> inFlight_;      // the worker's while busy_
  uint64_t flushedTo_, startedTo_;  // the worker's while busy_
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false, quit_ = false;
  std::string error_;
  std::thread worker_;  // last: starts once the rest is made
};

// What the host said about its copy, kept beside the partial file.
struct Validator {
  std::string etag, lastModified;
  std::string ForIfRange() const {
    // If-Range takes only a strong entity tag.
    if (!etag.empty() && etag.rfind("W/", 0) != 0) return etag;
    return lastModified;
  }
};

bool ReadValidator(const std::string& path, Validator& v) {
  std::ifstream in(path);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  auto doc = nlohmann::json::parse(text.str(), nullptr, false);
  // A damaged info file reads as no validator at all, and DownloadPackage then starts afresh;
  // fields that are missing or not strings are left empty.
  if (doc.is_discarded() || !doc.is_object()) return false;
  if (doc.contains("etag") && doc["etag"].is_string()) v.etag = doc["etag"];
  if (doc.contains("lastModified") && doc["lastModified"].is_string()) v.lastModified = doc["lastModified"];
  return true;
}

// "bytes START-END/TOTAL" -> START, or -1.
int64_t RangeStart(const std::string& contentRange) {
  const std::string prefix = "bytes ";
  if (contentRange.rfind(prefix, 0) != 0) return -1;
  try {
    size_t used = 0;
    long long v = std::stoll(contentRange.substr(prefix.size()), &used);
    if (contentRange.size() <= prefix.size() + used || contentRange[prefix.size() + used] != '-') return -1;
    return v;
  } catch (...) {
    return -1;
  }
}

// Hashes what an earlier attempt kept; false when it cannot be read.
bool HashExisting(const std::string& path, uint64_t n, Sha256& hash) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<char> buf(1 << 16);
  uint64_t done = 0;
  bool ok = true;
  while (done < n) {
    ssize_t r = ::read(fd, buf.data(), std::min<uint64_t>(buf.size(), n - done));
    if (r < 0 && errno == EINTR) continue;
    // A read of 0 means the file ended short of n, which counts as unreadable; the caller then
    // resets the partly fed hash.
    if (r <= 0) {
      ok = false;
      break;
    }
    hash.Update(buf.data(), static_cast<size_t>(r));
    done += static_cast<uint64_t>(r);
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool RequestStopper::stopping() const { return stopping_.load(std::memory_order_relaxed); }

void RequestStopper::StopAll() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  // Stopped under the lock: a client leaving at the same time waits in Remove, so it stays alive
  // through this call. The flag is set under the same lock, so a client is either in the set here
  // or refused by Add.
  for (auto* c : clients_) c->stop();
}

bool RequestStopper::Add(httplib::Client* c) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  clients_.insert(c);
  return true;
}

void RequestStopper::Remove(httplib::Client* c) {
  std::lock_guard lock(mutex_);
  clients_.erase(c);
}

std::string FetchDocument(const std::string& address, const TransferOptions& options, std::string& body) {
  std::string origin, path, error;
  if (!http::SplitAddress(address, origin, path, error)) return error;
  TrackedClient client(origin, options);
  if (!client.usable())
    return client.stopping() ? "the service was shut down" : "the address " + Quoted(address) + " cannot be used";
  int status = 0;
  bool tooLarge = false;
  body.clear();
  auto r = client.get().Get(
      path,
      [&](const httplib::Response& res) {
        status = res.status;
        return status == 200;
      },
      [&](const char* data, size_t n) {
        // A body of exactly maxDocumentBytes passes: at a limit of 100, 90 + 10 is taken and 90 +
        // 11 is refused before it is appended.
        if (body.size() + n > options.maxDocumentBytes) {
          tooLarge = true;
          return false;
        }
        body.append(data, n);
        return !client.stopping();
      });
  // Returning false from a callback also makes r an error, so the particular reasons come first
  // and r's own text is used when none of them applies.
  if (client.stopping()) return "the service was shut down";
  if (tooLarge) return address + ": larger than " + std::to_string(options.maxDocumentBytes) + " bytes";
  if (status != 0 && status != 200) return address + ": the host answered HTTP " + std::to_string(status);
  if (!r) return address + ": " + http::Describe(r.error());
  return {};
}

std::string DownloadPackage(const PackageDownload& job, const TransferOptions& options, bool* resumed) {
  const CatalogPackage& pkg = job.package;
  const PackageCache& cache = *job.cache;
  const std::string name = pkg.fileName;
  if (resumed) *resumed = false;
  if (cache.IsCached(pkg)) return {};

  std::string origin, path, error;
  if (!http::SplitAddress(job.url, origin, path, error)) return name + ": " + error;
  std::string folder = cache.VersionFolder(pkg);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return name + ": cannot create the cache folder " + Quoted(folder) + ": " + ec.message();
  const std::string part = cache.PartialPath(pkg), info = cache.PartialInfoPath(pkg);
  const uint64_t expected = static_cast<uint64_t>(pkg.size);
  auto progress = [&](int64_t d) {
    if (job.progress && d != 0) job.progress(d);
  };
  auto discard = [&] {
    fs::remove(part, ec);
    fs::remove(info, ec);
    cache.RemoveEmptyFolders(pkg);
  };

  // What an earlier attempt left: resumable only with what the host said about its copy.
  uint64_t have = 0;
  Validator validator;
  if (fs::is_regular_file(part, ec)) {
    uint64_t size = fs::file_size(part, ec);
    // A partial file larger than the catalog's size cannot be a beginning of this package, so it
    // is not resumed. One of exactly that size is: the request is skipped and the digest decides.
    if (!ec && ReadValidator(info, validator) && size <= expected) have = size;
  }
  Sha256 hash;
  if (have > 0 && !HashExisting(part, have, hash)) {
    hash.Reset();
    have = 0;
  }
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return name + ": cannot create " + Quoted(part) + ": " + std::strerror(errno);
  // With have at 0 this empties whatever an unusable attempt left; opening with O_TRUNC would have
  // destroyed resumable bytes as well.
  if (::ftruncate(fd, static_cast<off_t>(have)) != 0 || ::lseek(fd, static_cast<off_t>(have), SEEK_SET) < 0) {
    std::string e = std::strerror(errno);
    ::close(fd);
    discard();
    return name + ": cannot prepare " + Quoted(part) + ": " + e;
  }
  // Kept bytes count as progress at once: with 300 of 1000 kept this reports 300, and a full
  // answer later takes them back with -300.
  progress(static_cast<int64_t>(have));

  uint64_t received = have;
  PartWriter writer(fd, have, hash);
  std::string failure;
  bool useless = false;  // what was received cannot be resumed from
  if (have < expected) {
    TrackedClient client(origin, options);
    if (!client.usable()) {
      ::close(fd);
      return name + ": " +
             (client.stopping() ? "the service was shut down" : "the address " + Quoted(job.url) + " cannot be used");
    }
    httplib::Headers headers;
    if (have > 0) {
      // With 300 bytes kept this asks for "bytes=300-". If-Range has the host send the range if
      // its copy is unchanged and the whole file otherwise, so 206 continues the partial file and
      // 200 starts over.
      headers.emplace("Range", "bytes=" + std::to_string(have) + "-");
      if (auto v = validator.ForIfRange(); !v.empty()) headers.emplace("If-Range", v);
    }
    int status = 0;
    std::string writeError;
    auto r = client.get().Get(
        path, headers,
        [&](const httplib::Response& res) {
          status = res.status;
          if (status == 206 && have > 0) {
            if (RangeStart(res.get_header_value("Content-Range")) != static_cast<int64_t>(have)) {
              failure = "the host answered a byte range that does not start at " + std::to_string(have);
              useless = true;
              return false;
            }
            if (resumed) *resumed = true;
          } else if (status == 200) {
            // A full answer: whatever was kept goes.
            if (have > 0) {
              if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0) {
                failure = std::string("cannot restart ") + Quoted(part) + ": " + std::strerror(errno);
                return false;
              }
              writer.Restart();
              hash.Reset();
              progress(-static_cast<int64_t>(have));
              received = 0;
            }
            // Compared before any of the body is written, so a host offering a file of another
            // size is refused without downloading it.
            if (res.has_header("Content-Length") &&
                res.get_header_value("Content-Length") != std::to_string(expected)) {
              failure = "the host offers " + res.get_header_value("Content-Length") + " bytes, the catalog says " +
                        std::to_string(expected);
              useless = true;
              return false;
            }
          } else {
            failure = "the host answered HTTP " + std::to_string(status);
            useless = true;
            return false;
          }
          Validator v{res.get_header_value("ETag"), res.get_header_value("Last-Modified")};
          nlohmann::json doc = {{"etag", v.etag}, {"lastModified", v.lastModified}};
          // Saved before the body arrives, so that a transfer broken off midway already has what a
          // resume needs.
          WriteFileAtomically(info, doc.dump(), false);
          return true;
        },
        [&](const char* data, size_t n) {
          if (received + n > expected) {
            failure = "the host sent more bytes than the catalog's " + std::to_string(expected);
            useless = true;
            return false;
          }
          if (auto e = writer.Append(data, n); !e.empty()) {
            writeError = "cannot write " + Quoted(part) + ": " + e;
            return false;
          }
          received += n;
          progress(static_cast<int64_t>(n));
          return !client.stopping();
        });
    // What was received is kept for a resume, so it goes to the file whatever happened.
    if (auto e = writer.Flush(); !e.empty() && writeError.empty())
      writeError = "cannot write " + Quoted(part) + ": " + e;
    if (!writeError.empty())
      failure = writeError;
    else if (failure.empty() && client.stopping())
      failure = "the service was shut down";
    else if (failure.empty() && !r)
      failure = http::Describe(r.error());
    if (!failure.empty()) {
      ::close(fd);
      // Worth keeping when the bytes are an unfinished beginning of the package; an empty file
      // offers nothing, and a full one that still failed is dropped so that the next attempt
      // starts afresh.
      bool keep = !useless && received > 0 && received < expected;
      if (!keep) discard();
      return name + ": " + failure +
             (keep ? " after " + std::to_string(received) + " of " + std::to_string(expected) +
                         " bytes (the next download resumes)"
                   : "");
    }
  }
  if (received != expected) {
    ::close(fd);
    return name + ": the host sent " + std::to_string(received) + " of " + std::to_string(expected) +
           " bytes (the next download resumes)";
  }
  // The worker is idle here, after Flush or because no request was needed, so the hash is complete
  // and no other thread is using it.
  std::string digest = hash.HexDigest();
  if (digest != pkg.sha256) {
    ::close(fd);
    discard();
    return name + ": the downloaded bytes do not match the catalog's SHA-256 (expected " + pkg.sha256 + ", got " +
           digest + "); nothing was kept";
  }
  // The data is synced before the rename, and the folder after it, so that a crash does not leave
  // the final name on a file whose contents had not reached the disk.
  if (::fsync(fd) != 0) {
    std::string e = std::strerror(errno);
    ::close(fd);
    discard();
    return name + ": cannot sync " + Quoted(part) + ": " + e;
  }
  ::close(fd);
  if (::rename(part.c_str(), cache.VerifiedPath(pkg).c_str()) != 0) {
    std::string e = std::strerror(errno);
    discard();
    return name + ": cannot move the verified file into place: " + e;
  }
  SyncFolder(folder);
  fs::remove(info, ec);
  // Its bytes were hashed as they came: the first check must not read them all again.
  cache.MarkVerified(pkg);
  return {};
}

}  // namespace engine
