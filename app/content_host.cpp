#include "app/content_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <linux/openat2.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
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

// The regular file that a request path names, opened beneath the folder's descriptor, or -1: no
// ".", "..", empty segment or NUL, and no resolution that leaves the folder at any moment (a
// symbolic link inside that stays inside is followed). Without openat2 each component is opened
// in turn with no link followed at all.
int OpenBeneath(int rootFd, const std::string& path) {
  if (rootFd < 0 || path.size() < 2 || path[0] != '/' || path.find('\0') != std::string::npos) return -1;
  std::string rel = path.substr(1);
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    std::string seg = rel.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return -1;
    segments.push_back(std::move(seg));
    start = end + 1;
  }
  // O_NONBLOCK so that a FIFO in the folder cannot hang the open.
  constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  static std::atomic<bool> noOpenat2{false};
  if (!noOpenat2) {
    open_how how{};
    how.flags = kFileFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    do fd = ::syscall(SYS_openat2, rootFd, rel.c_str(), &how, sizeof how);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
    noOpenat2 = true;
  }
  int dir = rootFd;
  for (size_t i = 0; i < segments.size(); ++i) {
    bool last = i + 1 == segments.size();
    int flags = last ? kFileFlags | O_NOFOLLOW : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(dir, segments[i].c_str(), flags);
    if (dir != rootFd) ::close(dir);
    if (next < 0) return -1;
    dir = next;
  }
  return dir;
}

void PlainAnswer(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// Bytes of a request head beyond which it is refused; a head ends with an empty line.
constexpr size_t kMaxHeadBytes = 16 * 1024;
// More workers than one address may hold connections (the default), so clients that read their
// answers slowly from one address leave workers for everyone else.
constexpr int kWorkers = 32;
constexpr int kMaxConnections = 512;
constexpr size_t kKeepAliveRequests = 100;

// Where the head of the first request in bytes ends, or npos while it is still incomplete. Empty
// lines before a request line are skipped, as HTTP allows.
size_t HeadEnd(std::string_view bytes) {
  size_t skip = 0;
  while (bytes.substr(skip, 2) == "\r\n") skip += 2;
  if (auto p = bytes.find("\r\n\r\n", skip); p != std::string_view::npos) return p + 4;
  return std::string_view::npos;
}

// What to do with the bytes a connection sent: wait for more, answer the first request (its head
// and any body are all there, so no worker waits on the client), or refuse it with a status.
struct Examined {
  bool whole = false;
  const char* refusal = nullptr;
};

Examined Examine(std::string_view bytes) {
  size_t end = HeadEnd(bytes);
  if (end == std::string_view::npos)
    return {false, bytes.size() > kMaxHeadBytes ? "431 Request Header Fields Too Large" : nullptr};
  std::optional<size_t> length;
  size_t line = 0;
  while (bytes.substr(line, 2) == "\r\n") line += 2;
  line = bytes.find("\r\n", line) + 2;  // past the request line
  while (line + 2 < end) {
    size_t eol = bytes.find("\r\n", line);
    std::string_view field = bytes.substr(line, eol - line);
    line = eol + 2;
    size_t colon = field.find(':');
    if (colon == std::string_view::npos) continue;  // the library refuses the request
    std::string name(field.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // A reader of files takes no chunked bodies, which would keep a worker waiting on the client.
    if (name == "transfer-encoding") return {false, "501 Not Implemented"};
    if (name != "content-length") continue;
    std::string_view v = field.substr(colon + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    if (length || v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string_view::npos)
      return {false, "400 Bad Request"};
    length = std::stoul(std::string(v));
    if (*length > kMaxHeadBytes) return {false, "413 Content Too Large"};
  }
  return {bytes.size() - end >= length.value_or(0), nullptr};
}

// One connection: the socket, what it sent that is not read yet, and until when it may send.
struct Connection {
  int fd = -1;
  std::string address;
  int port = 0;
  std::string pending;
  SteadyClock::time_point deadline;
  size_t requests = 0;
  bool tooSlow = false;  // cut for reading its answer too slowly
};

// Bounded, so that a budget of a huge answer at a low floor still fits the clock's type.
SteadyClock::duration Seconds(double s) {
  return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(std::min(s, 1e9)));
}

// How long one answer may wait on its client: each write up to `write` for any progress, and all
// its writes together up to `write` plus the bytes sent at the floor rate.
struct WriteLimits {
  SteadyClock::duration write;
  double minBytesPerSecond;
};

// What the library reads a request from and writes an answer to: the connection's buffered
// bytes first, then the socket until the request's deadline. Without a socket, writes go to out.
// One stream serves one request.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(Connection& c, std::string* out, WriteLimits limits) : c_(c), out_(out), limits_(limits) {}
  ~ConnectionStream() override { c_.pending.erase(0, pos_); }

  bool is_readable() const override { return pos_ < c_.pending.size() || Wait(POLLIN, c_.deadline); }
  bool is_writable() const override { return out_ || WaitForClient(); }

  ssize_t read(char* ptr, size_t size) override {
    if (pos_ < c_.pending.size()) {
      size_t n = std::min(size, c_.pending.size() - pos_);
      std::memcpy(ptr, c_.pending.data() + pos_, n);
      pos_ += n;
      return static_cast<ssize_t>(n);
    }
    if (c_.fd < 0) return 0;
    if (!Wait(POLLIN, c_.deadline)) return -1;
    ssize_t n;
    do n = ::recv(c_.fd, ptr, size, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n;
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (out_) {
      out_->append(ptr, size);
      return static_cast<ssize_t>(size);
    }
    if (!WaitForClient()) return -1;
    ssize_t n;
    do n = ::send(c_.fd, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n > 0) sent_ += static_cast<uint64_t>(n);
    return n;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = c_.address;
    port = c_.port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return c_.fd; }

 private:
  bool Wait(short events, SteadyClock::time_point until) const {
    if (c_.fd < 0) return false;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count();
      if (left <= 0) return false;
      pollfd p{c_.fd, events, 0};
      int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
      if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
      if (r < 0 && errno != EINTR) return false;
    }
  }

  // Whether the socket takes bytes within the limits; the time spent waiting is the client's.
  bool WaitForClient() const {
    auto budget = limits_.write + Seconds(static_cast<double>(sent_) / limits_.minBytesPerSecond);
    bool ok = waited_ < budget;
    if (ok) {
      auto start = SteadyClock::now();
      ok = Wait(POLLOUT, start + std::min(limits_.write, budget - waited_));
      waited_ += SteadyClock::now() - start;
    }
    if (!ok) c_.tooSlow = true;
    return ok;
  }

  Connection& c_;
  std::string* out_;
  WriteLimits limits_;
  size_t pos_ = 0;
  uint64_t sent_ = 0;
  mutable SteadyClock::duration waited_{};
};

// The library's request reading and answer writing, over a stream of our own.
class HostServer : public httplib::Server {
 public:
  using httplib::Server::process_request;
  // The library ends every body at once while it holds no listening socket of its own; ours
  // stands in for it, and Stop() ends bodies through the host's own flag.
  void SetListening(int fd) { svr_sock_ = fd; }
  ~HostServer() override { svr_sock_ = INVALID_SOCKET; }
};

std::string Refusal(std::string_view status) {
  return "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

void SendAndClose(int fd, std::string_view status) {
  std::string text = Refusal(status);
  [[maybe_unused]] auto sent = ::send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::close(fd);
}

}  // namespace

struct ContentHost::Impl {
  HostServer server;
  int port = 0;
  int rootFd = -1;  // the folder, opened once; -1: nothing published
  int listenFd = -1;
  int wakeFd = -1;  // an eventfd: a worker handed a connection back, or the host stops
  ContentHostOptions options;
  std::unique_ptr<TokenBucket> bucket;
  std::atomic<bool> stopping{false};
  std::thread loop;
  std::vector<std::thread> workers;  // started by the loop as connections wait, up to kWorkers
  int idle = 0;                      // workers waiting for a connection

  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Connection> complete;  // heads read whole, waiting for a worker
  std::vector<Connection> returned;  // answered and kept alive, for the loop to read again
  std::map<std::string, int> perAddress;  // open connections by client address
  int openCount = 0;

  ~Impl() {
    for (int fd : {rootFd, listenFd, wakeFd})
      if (fd >= 0) ::close(fd);
  }

  void Serve(const httplib::Request& req, httplib::Response& res);
  // Answers the complete head at the front of c.pending; whether the connection stays open.
  bool Answer(Connection& c, std::string* out);
  void ReadLoop();
  void Work();
  void Wake() {
    uint64_t one = 1;
    [[maybe_unused]] auto w = ::write(wakeFd, &one, sizeof one);
  }
  void Forget(const Connection& c) {
    std::lock_guard lock(mutex);
    if (--perAddress[c.address] <= 0) perAddress.erase(c.address);
    --openCount;
  }
  void Close(const Connection& c) {
    ::close(c.fd);
    Forget(c);
  }
  void Refuse(const Connection& c, std::string_view status) {
    SendAndClose(c.fd, status);
    Forget(c);
  }
  SteadyClock::time_point Deadline() const { return SteadyClock::now() + Seconds(options.requestSeconds); }
};

void ContentHost::Impl::Serve(const httplib::Request& req, httplib::Response& res) {
  // The library applies Range itself when ranges are left in the request, without If-Range or
  // 416; the request is the server's own (not const) object, so clearing them here is sound.
  auto& ranges = const_cast<httplib::Request&>(req).ranges;
  httplib::Ranges asked;
  asked.swap(ranges);

  int fd = OpenBeneath(rootFd, req.path);
  struct stat st{};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) return PlainAnswer(res, 404, "not found: " + req.path);

  const size_t size = static_cast<size_t>(st.st_size);
  const std::string etag = ETagOf(st), modified = HttpDate(st.st_mtim.tv_sec);
  const std::string type = ContentTypeOf(fs::path(req.path));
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

bool ContentHost::Impl::Answer(Connection& c, std::string* out) {
  bool closed = false;
  bool last = ++c.requests >= kKeepAliveRequests || stopping;
  bool ok;
  // Empty lines before a request line are ignored, as HTTP asks; the library would refuse them.
  size_t skip = 0;
  while (c.pending.compare(skip, 2, "\r\n") == 0) skip += 2;
  c.pending.erase(0, skip);
  {
    ConnectionStream stream(c, out, {Seconds(options.writeSeconds), options.minBytesPerSecond});
    ok = server.process_request(stream, last, closed, [](httplib::Request&) {});
  }
  return ok && !closed && !last && !stopping;
}

void ContentHost::Impl::Work() {
  for (;;) {
    Connection c;
    {
      std::unique_lock lock(mutex);
      ++idle;
      ready.wait(lock, [this] { return stopping || !complete.empty(); });
      --idle;
      if (stopping) return;
      c = std::move(complete.front());
      complete.pop_front();
    }
    if (!Answer(c, nullptr)) {
      // A reset rather than an orderly end: what the slow client left unread is dropped at once
      // instead of lingering in the kernel's buffers.
      if (c.tooSlow) {
        linger reset{1, 0};
        ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      }
      Close(c);
      continue;
    }
    c.deadline = Deadline();
    {
      std::lock_guard lock(mutex);
      returned.push_back(std::move(c));
    }
    Wake();
  }
}

void ContentHost::Impl::ReadLoop() {
  std::vector<Connection> reading;
  std::vector<pollfd> fds;
  // Workers start when a connection would wait for one: a host that serves a few requests
  // costs a few threads, not kWorkers at its start and end.
  auto handOff = [this](Connection& c) {
    bool another;
    {
      std::lock_guard lock(mutex);
      complete.push_back(std::move(c));
      another = complete.size() > static_cast<size_t>(idle) && workers.size() < static_cast<size_t>(kWorkers);
    }
    if (another) {
      try {
        workers.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        // Out of threads: the ones there are take it in turn; with none it cannot be served.
        if (workers.empty()) {
          Connection lost;
          {
            std::lock_guard lock(mutex);
            lost = std::move(complete.back());
            complete.pop_back();
          }
          Refuse(lost, "503 Service Unavailable");
        }
      }
    }
    ready.notify_one();
  };
  // Whether the connection left the reading loop: to a worker, or refused.
  auto takeUp = [&](Connection& c) {
    Examined e = Examine(c.pending);
    if (e.refusal) Refuse(c, e.refusal);
    else if (e.whole) handOff(c);
    return e.refusal || e.whole;
  };
  while (!stopping) {
    {
      std::lock_guard lock(mutex);
      for (auto& c : returned) reading.push_back(std::move(c));
      returned.clear();
    }
    // A kept-alive connection may already hold its next request.
    for (size_t i = 0; i < reading.size();) {
      if (takeUp(reading[i]))
        reading.erase(reading.begin() + static_cast<long>(i));
      else
        ++i;
    }
    auto now = SteadyClock::now();
    auto next = now + std::chrono::seconds(1);
    for (size_t i = 0; i < reading.size();) {
      if (reading[i].deadline <= now) {
        // The whole request did not arrive in time; a kept-alive connection that began no
        // request is only closed, as a client may be about to reuse it.
        if (reading[i].requests > 0 && reading[i].pending.empty())
          Close(reading[i]);
        else
          Refuse(reading[i], "408 Request Timeout");
        reading.erase(reading.begin() + static_cast<long>(i));
      } else {
        next = std::min(next, reading[i].deadline);
        ++i;
      }
    }
    fds.assign({{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}});
    for (auto& c : reading) fds.push_back({c.fd, POLLIN, 0});
    int wait = static_cast<int>(
        std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1));
    if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      uint64_t n;
      [[maybe_unused]] auto r = ::read(wakeFd, &n, sizeof n);
    }
    // Readable connections first: the indexes in fds follow reading until it changes.
    std::vector<size_t> gone;
    for (size_t i = 0; i < reading.size(); ++i) {
      if (!fds[i + 2].revents) continue;
      Connection& c = reading[i];
      char buf[4096];
      ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) {
        Close(c);
        gone.push_back(i);
        continue;
      }
      c.pending.append(buf, static_cast<size_t>(n));
      if (takeUp(c)) gone.push_back(i);
    }
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) reading.erase(reading.begin() + static_cast<long>(*it));
    if (fds[0].revents & POLLIN) {
      for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        char ip[INET_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
        bool admit;
        {
          std::lock_guard lock(mutex);
          admit = openCount < kMaxConnections && perAddress[ip] < options.connectionsPerAddress;
          if (admit) {
            ++perAddress[ip];
            ++openCount;
          } else if (perAddress[ip] == 0) {
            perAddress.erase(ip);
          }
        }
        if (!admit) {
          SendAndClose(fd, "503 Service Unavailable");
          continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Connection c;
        c.fd = fd;
        c.address = ip;
        c.port = ntohs(peer.sin_port);
        c.deadline = Deadline();
        reading.push_back(std::move(c));
      }
    }
  }
  for (auto& c : reading) Close(c);
}

ContentHost::ContentHost(const std::string& folder, ContentHostOptions options)
    : impl_(std::make_unique<Impl>()), folder_(folder) {
  auto& s = impl_->server;
  if (!folder.empty()) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw std::runtime_error("content folder " + folder + " is not a folder");
    impl_->rootFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (impl_->rootFd < 0)
      throw std::runtime_error("cannot serve the content folder " + folder + ": " + std::strerror(errno));
  }
  if (!(options.megabytesPerSecond >= 0))
    throw std::runtime_error("the host rate must be a number of megabytes per second, at least 0");
  if (options.port < 0 || options.port > 65535)
    throw std::runtime_error("the host port must be between 0 and 65535, got " + std::to_string(options.port));
  if (!(options.requestSeconds > 0) || options.connectionsPerAddress < 1)
    throw std::runtime_error("the host needs a request time above 0 and at least one connection per address");
  if (!(options.writeSeconds > 0) || !(options.minBytesPerSecond > 0))
    throw std::runtime_error("the host needs a write time and a floor rate above 0");
  impl_->options = options;
  if (options.megabytesPerSecond > 0) impl_->bucket = std::make_unique<TokenBucket>(options.megabytesPerSecond * 1e6);

  auto serve = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->Serve(req, res); };
  s.Get(".*", serve);  // HEAD is answered by the same handler, without the body
  auto refuse = [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Allow", "GET, HEAD");
    PlainAnswer(res, 405, "the content host only reads: GET or HEAD");
  };
  s.Post(".*", refuse).Put(".*", refuse).Patch(".*", refuse).Delete(".*", refuse);
  s.set_payload_max_length(kMaxHeadBytes);

  // Loopback only: the device's content never leaves this machine. SO_REUSEADDR only, without
  // SO_REUSEPORT, so that a second host is refused a port in use instead of sharing it.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int yes = 1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(options.port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 128) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    impl_->listenFd = fd;
    impl_->port = ntohs(a.sin_port);
    s.SetListening(fd);
  } else if (fd >= 0) {
    ::close(fd);
  }
  if (impl_->port <= 0)
    throw std::runtime_error(options.port == 0 ? std::string("the content host cannot bind a port on 127.0.0.1")
                                               : "the content host cannot listen on 127.0.0.1:" +
                                                     std::to_string(options.port) + " (is the port in use?)");
  impl_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl_->wakeFd < 0)
    throw std::runtime_error(std::string("the content host cannot start: ") + std::strerror(errno));
  impl_->loop = std::thread([impl = impl_.get()] { impl->ReadLoop(); });
}

ContentHost::~ContentHost() { Stop(); }

void ContentHost::Stop() {
  if (!impl_->loop.joinable()) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->ready.notify_all();
  impl_->Wake();
  // The loop first: it starts workers. Workers end their transfers (the body writer checks
  // stopping), so no transfer outlives this.
  impl_->loop.join();
  for (auto& w : impl_->workers) w.join();
  for (auto& c : impl_->complete) impl_->Close(c);
  for (auto& c : impl_->returned) impl_->Close(c);
  impl_->complete.clear();
  impl_->returned.clear();
}

std::string ContentHost::AnswerBytes(std::string_view received) {
  Connection c;
  c.address = "127.0.0.1";
  c.pending = std::string(received);
  std::string out;
  // As the reading loop does: each whole request is answered, an incomplete one times out.
  for (;;) {
    Examined e = Examine(c.pending);
    if (e.refusal) out += Refusal(e.refusal);
    if (!e.whole || !impl_->Answer(c, &out)) return out;
  }
}

std::string ContentHost::baseAddress() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }
int ContentHost::port() const { return impl_->port; }

}  // namespace ward360::app
