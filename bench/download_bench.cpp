// A 200 MB package downloaded from the content host on loopback by the asset delivery system
// (streamed to the package cache, SHA-256 checked, synced, renamed into place) must take at most
// 1.1 times a floor doing the same work in the same run on one thread, with memory flat in the
// package size. Reports both rates, the ratio of the times and the growth of the peak resident set.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/content_host.h"
#include "app/packer.h"
#include "platform/asset_delivery.h"
#include "platform/asset_delivery/package_format.h"
#include "platform/engine.h"

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr uint64_t kPackageBytes = 200'000'000;
constexpr double kTargetRatio = 1.1;

double SecondsSince(SteadyClock::time_point t) { return std::chrono::duration<double>(SteadyClock::now() - t).count(); }

// Resident set now and its peak, in bytes, from /proc/self/status.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}
// Writing 5 to clear_refs starts the peak (VmHWM) again from the present resident set.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Bytes that do not compress, so no layer can shortcut them.
void WriteNoise(const fs::path& path, uint64_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint64_t> block(1 << 17);
  uint64_t x = 0x9e3779b97f4a7c15ull;
  for (uint64_t done = 0; done < n;) {
    for (auto& v : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      v = x;
    }
    size_t bytes = static_cast<size_t>(std::min<uint64_t>(n - done, block.size() * sizeof(uint64_t)));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(bytes));
    done += bytes;
  }
}

// One content with one package holding the 200 MB asset, packed once for the whole run.
struct BigContent {
  fs::path dir;
  fs::path published;
  std::string package;
  bool ok = false;

  BigContent() {
    std::string tmpl = (fs::temp_directory_path() / "ward360-download-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    dir = tmpl;
    fs::create_directories(dir / "source");
    WriteNoise(dir / "source" / "big.bin", kPackageBytes);
    std::ofstream(dir / "source" / "manifest.json")
        << R"({"groups": [{"name": "big", "labels": ["big"], "files": [{"file": "big.bin", "type": "text"}]}]})";
    published = dir / "published";
    ward360::app::PackOptions o;
    o.source = (dir / "source").string();
    o.output = published.string();
    o.ffprobe = "";
    auto result = ward360::app::PackContent(o);
    fs::remove(dir / "source" / "big.bin");
    if (result.packages.size() != 1) return;
    package = result.packages.front();
    ok = true;
  }
  ~BigContent() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

BigContent& Content() {
  static BigContent content;
  return content;
}

// Runs frames until the handle is done (the real work follows the wall clock).
template <class T>
bool Await(engine::Runtime& rt, engine::OperationHandle<T>& h) {
  while (!h.IsDone()) {
    rt.Step();
    if (rt.realWorkInFlight() > 0) std::this_thread::yield();
  }
  return h.Status() == engine::OperationStatus::Succeeded;
}

// One download's wall time (-1 when it failed, with why) and the growth of the peak resident set.
struct Fetch {
  double seconds = -1;
  long peakGrowthKb = 0;
  std::string error;
};

// The asset delivery system on a one-package catalog, into a fresh package cache.
Fetch DeliveryDownload(const ward360::app::ContentHost& host) {
  Fetch f;
  fs::path data = Content().dir / "data";
  fs::remove_all(data);
  engine::Runtime rt;
  engine::HttpAssetDeliveryOptions o;
  o.baseAddress = host.baseAddress();
  o.dataFolder = data.string();
  engine::AssetDelivery::Install(engine::MakeHttpAssetDelivery(o));
  auto init = engine::AssetDelivery::InitializeAsync();
  if (Await(rt, init)) {
    long before = StatusKb("VmRSS:");
    ResetPeakRss();
    auto t = SteadyClock::now();
    auto download = engine::AssetDelivery::DownloadDependenciesAsync("big");
    if (Await(rt, download))
      f.seconds = SecondsSince(t);
    else
      f.error = "the download failed: " + download.Error();
    f.peakGrowthKb = StatusKb("VmHWM:") - before;
    download.Release();
  } else {
    f.error = "the catalog could not be read: " + init.Error();
  }
  init.Release();
  engine::AssetDelivery::Install(nullptr);
  return f;
}

// The floor: the same work done as simply as it can be, on one thread. A bare GET on a socket,
// the body read in 1 MiB pieces, each hashed and written, one sync at the end, the rename.
Fetch FloorDownload(const ward360::app::ContentHost& host) {
  Fetch f;
  fs::path part = Content().dir / "floor.part", done = Content().dir / "floor.bundle";
  long before = StatusKb("VmRSS:");
  ResetPeakRss();
  auto t = SteadyClock::now();
  int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(host.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sock < 0 || ::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (sock >= 0) ::close(sock);
    f.error = "the floor cannot connect";
    return f;
  }
  std::string request = "GET /" + Content().package + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  bool ok = ::send(sock, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<char> buffer(1 << 20);
  std::string head;
  engine::Sha256 hash;
  uint64_t body = 0, length = UINT64_MAX;
  bool inBody = false;
  uint64_t startedTo = 0;
  auto consume = [&](const char* p, size_t n) {
    hash.Update(p, n);
    body += n;
    if (body - startedTo >= (8u << 20)) {
      ::sync_file_range(fd, static_cast<off_t>(startedTo), static_cast<off_t>(body - n - startedTo),
                        SYNC_FILE_RANGE_WRITE);
      startedTo = body - n;
    }
    while (ok && n > 0) {
      ssize_t w = ::write(fd, p, n);
      ok = w > 0;
      p += w > 0 ? w : 0;
      n -= w > 0 ? static_cast<size_t>(w) : 0;
    }
  };
  while (ok && fd >= 0 && body < length) {
    ssize_t n = ::recv(sock, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    if (inBody) {
      consume(buffer.data(), static_cast<size_t>(n));
      continue;
    }
    head.append(buffer.data(), static_cast<size_t>(n));
    if (auto end = head.find("\r\n\r\n"); end != std::string::npos) {
      ok = head.rfind("HTTP/1.1 200", 0) == 0;
      if (auto at = head.find("Content-Length: "); at != std::string::npos && at < end)
        length = std::strtoull(head.c_str() + at + 16, nullptr, 10);
      inBody = true;
      consume(head.data() + end + 4, head.size() - end - 4);
    }
  }
  ::close(sock);
  bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (ok && synced && body == length && !hash.HexDigest().empty() && ::rename(part.c_str(), done.c_str()) == 0)
    f.seconds = SecondsSince(t);
  else
    f.error = "the floor's download failed";
  f.peakGrowthKb = StatusKb("VmHWM:") - before;
  std::error_code ec;
  fs::remove(done, ec);
  fs::remove(part, ec);
  return f;
}

// Iterations of the floor, then the delivery, on the same file; the iteration time is the
// delivery's. The ratio is the delivery's time to the floor's.
void BM_PackageDownloadAgainstFloor(benchmark::State& state) {
  auto& content = Content();
  if (!content.ok) {
    state.SkipWithError("the 200 MB content could not be packed");
    return;
  }
  ward360::app::ContentHost host(content.published.string());
  double floorTotal = 0, total = 0;
  long peakGrowthKb = 0;
  for (auto _ : state) {
    Fetch floor = FloorDownload(host);
    Fetch f = DeliveryDownload(host);
    for (auto* x : {&floor, &f})
      if (x->seconds <= 0) {
        state.SkipWithError(x->error.c_str());
        return;
      }
    state.SetIterationTime(f.seconds);
    floorTotal += floor.seconds;
    total += f.seconds;
    peakGrowthKb = std::max(peakGrowthKb, f.peakGrowthKb);
  }
  double n = static_cast<double>(state.iterations());
  double ratio = total / floorTotal;
  state.counters["floor_MB_per_s"] = kPackageBytes / 1e6 / (floorTotal / n);
  state.counters["MB_per_s"] = kPackageBytes / 1e6 / (total / n);
  state.counters["ratio_to_floor"] = ratio;
  state.counters["peak_rss_growth_MB"] = static_cast<double>(peakGrowthKb) / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(kPackageBytes) * state.iterations());
  if (ratio > kTargetRatio) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "above target: %.2f times the floor's time (at most %.2f)", ratio, kTargetRatio);
    state.SetLabel(msg);
  }
}
BENCHMARK(BM_PackageDownloadAgainstFloor)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
