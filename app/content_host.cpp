#include "app/content_host.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ward360::app {

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// All connections draw from one bucket, as they would share one network link. A chunk takes its
// bytes before it is written; a connection that leaves the bucket in debt sleeps the debt off.
// The burst is a twentieth of a second, so a download's progress reads as a steady rate.
class TokenBucket {
 public:
  explicit TokenBucket(double bytesPerSecond)
      : rate_(bytesPerSecond), burst_(std::max(64.0 * 1024, bytesPerSecond / 20)), tokens_(burst_),
        last_(SteadyClock::now()) {}

  // False when the host stops while waiting.
  bool Take(size_t n, const std::atomic<bool>& stopping) {
    double debt;
    {
      std::lock_guard lock(mutex_);
      auto now = SteadyClock::now();
      tokens_ = std::min(burst_, tokens_ + rate_ * std::chrono::duration<double>(now - last_).count());
      last_ = now;
      tokens_ -= static_cast<double>(n);
      debt = -tokens_;
    }
    if (debt <= 0) return !stopping;
    auto until = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                          std::chrono::duration<double>(debt / rate_));
    // Short naps, so that Stop() never waits long for a throttled transfer.
    while (!stopping) {
      auto left = until - SteadyClock::now();
      if (left <= SteadyClock::duration::zero()) return true;
      std::this_thread::sleep_for(std::min<SteadyClock::duration>(left, std::chrono::milliseconds(50)));
    }
    return false;
  }

  // Small chunks under a low rate keep the progress smooth; large ones otherwise.
  size_t ChunkSize() const { return std::clamp<size_t>(static_cast<size_t>(rate_ / 50), 4096, 64 * 1024); }

 private:
  const double rate_, burst_;
  std::mutex mutex_;
  double tokens_;
  SteadyClock::time_point last_;
};

const std::map<std::string, std::string>& ContentTypes() {
  static const std::map<std::string, std::string> types{
      {"json", "application/json"},
      {"hash", "text/plain"},
      {"bundle", "application/octet-stream"},
      {"txt", "text/plain; charset=utf-8"},
      {"srt", "application/x-subrip"},
      {"html", "text/html; charset=utf-8"},
      {"xml", "application/xml"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
      {"mp3", "audio/mpeg"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"svg", "image/svg+xml"},
  };
  return types;
}

std::string ContentTypeOf(const fs::path& file) {
  std::string ext = file.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = ContentTypes().find(ext);
  return it != ContentTypes().end() ? it->second : "application/octet-stream";
}

// RFC 9110's IMF-fixdate, independent of the locale.
std::string HttpDate(time_t t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm g{};
  gmtime_r(&t, &g);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[g.tm_wday], g.tm_mday,
                kMonths[g.tm_mon], g.tm_year + 1900, g.tm_hour, g.tm_min, g.tm_sec);
  return buf;
}

// Changes whenever the file is replaced or rewritten (size or modification time in nanoseconds).
std::string ETagOf(const struct stat& st) {
  char buf[64];
  unsigned long long ns = static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                          static_cast<unsigned long long>(st.st_mtim.tv_nsec);
  std::snprintf(buf, sizeof buf, "\"%llx-%llx\"", static_cast<unsigned long long>(st.st_size), ns);
  return buf;
}

std::string Trim(std::string s) {
  auto b = s.find_first_not_of(" \t");
  auto e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// If-Range: an entity tag (strong comparison, so a weak one never matches) or the exact date the
// host gave as Last-Modified. Without the header a range always applies.
bool IfRangeHolds(const httplib::Request& req, const std::string& etag, const std::string& modified) {
  if (!req.has_header("If-Range")) return true;
  std::string v = Trim(req.get_header_value("If-Range"));
  if (v.rfind("W/", 0) == 0) return false;
  if (!v.empty() && v.front() == '"') return v == etag;
  return v == modified;
}

// The real path of the regular file that a request path names under root, or nothing: no ".",
// "..", empty segment or NUL, and nothing whose real path (links resolved) leaves the root.
std::optional<fs::path> Resolve(const std::string& rootPrefix, const std::string& path) {
  if (path.size() < 2 || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  std::string rel = path.substr(1);
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    std::string_view seg(rel.data() + start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
    start = end + 1;
  }
  std::error_code ec;
  fs::path real = fs::canonical(fs::path(rootPrefix) / rel, ec);
  if (ec) return std::nullopt;
  if (real.native().compare(0, rootPrefix.size(), rootPrefix) != 0) return std::nullopt;
  return real;
}

void PlainAnswer(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which would let a second host
// share a port that is in use instead of being refused.
void HostSocketOptions(int sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

struct ContentHost::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string rootPrefix;  // the folder's real path ending in "/"; empty: nothing published
  std::unique_ptr<TokenBucket> bucket;
  std::atomic<bool> stopping{false};
  std::atomic<bool> exited{false};

  void Serve(const httplib::Request& req, httplib::Response& res);
};

void ContentHost::Impl::Serve(const httplib::Request& req, httplib::Response& res) {
  // The library applies Range itself when ranges are left in the request, without If-Range or
  // 416; the request is the server's own (not const) object, so clearing them here is sound.
  auto& ranges = const_cast<httplib::Request&>(req).ranges;
  httplib::Ranges asked;
  asked.swap(ranges);

  std::optional<fs::path> file;
  if (!rootPrefix.empty()) file = Resolve(rootPrefix, req.path);
  // O_NONBLOCK so that a FIFO in the folder cannot hang the open; only regular files are served.
  int fd = file ? ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK) : -1;
  struct stat st{};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) return PlainAnswer(res, 404, "not found: " + req.path);

  const size_t size = static_cast<size_t>(st.st_size);
  const std::string etag = ETagOf(st), modified = HttpDate(st.st_mtim.tv_sec);
  const std::string type = ContentTypeOf(*file);
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("ETag", etag);
  res.set_header("Last-Modified", modified);

  size_t offset = 0, length = size;
  res.status = 200;
  // One range is served as asked; several get the whole file, which a client must accept.
  if (asked.size() == 1 && IfRangeHolds(req, etag, modified)) {
    auto [first, last] = asked.front();
    size_t from, to;  // inclusive
    bool ok;
    if (first < 0) {  // suffix: the last N bytes
      ok = last > 0 && size > 0;
      from = ok ? size - std::min(size, static_cast<size_t>(last)) : 0;
      to = size - 1;
    } else {
      from = static_cast<size_t>(first);
      ok = from < size && (last < 0 || static_cast<size_t>(last) >= from);
      to = last < 0 ? size - 1 : std::min(size - 1, static_cast<size_t>(last));
    }
    if (!ok) {
      ::close(fd);
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      return PlainAnswer(res, 416, "range not satisfiable: the file has " + std::to_string(size) + " bytes");
    }
    offset = from;
    length = to - from + 1;
    res.status = 206;
    res.set_header("Content-Range",
                   "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(size));
  }
  if (length == 0) {
    ::close(fd);
    res.set_content("", type);
    return;
  }

  const size_t chunk = bucket ? bucket->ChunkSize() : 256 * 1024;
  auto buffer = std::make_shared<std::vector<char>>();  // allocated on first use: HEAD needs none
  res.set_content_provider(
      length, type,
      [this, fd, offset, chunk, buffer](size_t at, size_t left, httplib::DataSink& sink) {
        size_t n = std::min(left, chunk);
        if (bucket && !bucket->Take(n, stopping)) return false;
        if (stopping) return false;
        if (buffer->empty()) buffer->resize(chunk);
        ssize_t got;
        do got = ::pread(fd, buffer->data(), n, static_cast<off_t>(offset + at));
        while (got < 0 && errno == EINTR);
        // A file that shrank mid-transfer cuts the connection rather than send wrong bytes.
        if (got <= 0) return false;
        return sink.write(buffer->data(), static_cast<size_t>(got));
      },
      [fd](bool) { ::close(fd); });
}

ContentHost::ContentHost(const std::string& folder, ContentHostOptions options)
    : impl_(std::make_unique<Impl>()), folder_(folder) {
  auto& s = impl_->server;
  if (!folder.empty()) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw std::runtime_error("content folder " + folder + " is not a folder");
    fs::path real = fs::canonical(folder, ec);
    if (ec) throw std::runtime_error("cannot serve the content folder " + folder + ": " + ec.message());
    impl_->rootPrefix = real.string();
    if (impl_->rootPrefix.back() != '/') impl_->rootPrefix += '/';
  }
  if (!(options.megabytesPerSecond >= 0))
    throw std::runtime_error("the host rate must be a number of megabytes per second, at least 0");
  if (options.port < 0 || options.port > 65535)
    throw std::runtime_error("the host port must be between 0 and 65535, got " + std::to_string(options.port));
  if (options.megabytesPerSecond > 0) impl_->bucket = std::make_unique<TokenBucket>(options.megabytesPerSecond * 1e6);

  auto serve = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->Serve(req, res); };
  s.Get(".*", serve);  // HEAD is answered by the same handler, without the body
  auto refuse = [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Allow", "GET, HEAD");
    PlainAnswer(res, 405, "the content host only reads: GET or HEAD");
  };
  s.Post(".*", refuse).Put(".*", refuse).Patch(".*", refuse).Delete(".*", refuse);
  s.set_keep_alive_max_count(100);
  s.set_socket_options(HostSocketOptions);

  // Loopback only: the device's content never leaves this machine.
  if (options.port == 0) {
    impl_->port = s.bind_to_any_port("127.0.0.1");
  } else if (s.bind_to_port("127.0.0.1", options.port)) {
    impl_->port = options.port;
  }
  if (impl_->port <= 0)
    throw std::runtime_error(options.port == 0 ? std::string("the content host cannot bind a port on 127.0.0.1")
                                               : "the content host cannot listen on 127.0.0.1:" +
                                                     std::to_string(options.port) + " (is the port in use?)");
  impl_->thread = std::thread([impl = impl_.get()] {
    impl->server.listen_after_bind();
    impl->exited = true;
  });
  // Stop() only reaches a server that runs: wait for its accept loop.
  while (!s.is_running() && !impl_->exited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ContentHost::~ContentHost() { Stop(); }

void ContentHost::Stop() {
  if (!impl_->thread.joinable()) return;
  impl_->stopping = true;
  impl_->server.stop();
  // The accept loop ends after its worker threads, so no transfer outlives this.
  impl_->thread.join();
}

std::string ContentHost::baseAddress() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }
int ContentHost::port() const { return impl_->port; }

}  // namespace ward360::app
