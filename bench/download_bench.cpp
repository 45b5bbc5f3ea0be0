// A 200 MB package downloaded from the content host on loopback by the asset delivery system
// (streamed to the package cache, SHA-256 checked, renamed into place) must reach at least 80 %
// of the rate of curl fetching the same file to a file it syncs, in the same run, with memory
// flat in the package size. Reports the rates, the ratios to curl to nowhere and to a synced
// file, and the growth of the peak resident set.
// A second benchmark does the same work with the HTTP library by hand on one thread (fetch,
// SHA-256, write, one sync): the floor. The asset delivery's time is also printed as a ratio to
// that floor, measured by turns in the same iterations (at most 1.1).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <stdlib.h>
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
constexpr double kTargetRatio = 0.8;

double SecondsSince(SteadyClock::time_point t) {
  return std::chrono::duration<double>(SteadyClock::now() - t).count();
}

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

// curl as a user would run it, to nowhere or to a file it then syncs (as the cache must); its
// wall time.
double CurlSeconds(const std::string& url, const fs::path& file = {}) {
  std::string cmd = file.empty() ? "curl -s -f -o /dev/null '" + url + "'"
                                 : "curl -s -f -o '" + file.string() + "' '" + url + "' && sync '" + file.string() + "'";
  auto t = SteadyClock::now();
  int rc = std::system(cmd.c_str());
  double s = rc == 0 ? SecondsSince(t) : -1;
  std::error_code ec;
  if (!file.empty()) fs::remove(file, ec);
  return s;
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

constexpr double kTargetRatioToFloor = 1.1;
Fetch PlainClientDownload(const ward360::app::ContentHost& host);

// Iterations of curl, then fetch (and the floor), on the same file; the iteration time is fetch's.
void AgainstCurl(benchmark::State& state, const std::function<Fetch(const ward360::app::ContentHost&)>& fetch,
                 bool withFloor = false) {
  auto& content = Content();
  if (!content.ok) {
    state.SkipWithError("the 200 MB content could not be packed");
    return;
  }
  ward360::app::ContentHost host(content.published.string());
  const std::string url = host.baseAddress() + content.package;
  double curlTotal = 0, curlDiskTotal = 0, fetchTotal = 0, floorTotal = 0;
  long peakGrowthKb = 0;
  for (auto _ : state) {
    double curl = CurlSeconds(url);
    if (curl <= 0) {
      state.SkipWithError(("curl could not fetch " + url + " (is curl installed?)").c_str());
      return;
    }
    curlTotal += curl;
    curlDiskTotal += CurlSeconds(url, content.dir / "curl.bundle");
    Fetch f = fetch(host);
    if (f.seconds <= 0) {
      state.SkipWithError(f.error.c_str());
      return;
    }
    state.SetIterationTime(f.seconds);
    if (withFloor) {
      Fetch floor = PlainClientDownload(host);
      if (floor.seconds <= 0) {
        state.SkipWithError(floor.error.c_str());
        return;
      }
      floorTotal += floor.seconds;
    }
    fetchTotal += f.seconds;
    peakGrowthKb = std::max(peakGrowthKb, f.peakGrowthKb);
  }
  double n = static_cast<double>(state.iterations());
  double curlRate = kPackageBytes / 1e6 / (curlTotal / n), rate = kPackageBytes / 1e6 / (fetchTotal / n);
  double curlDiskRate = kPackageBytes / 1e6 / (curlDiskTotal / n);
  double ratio = rate / curlRate;
  state.counters["curl_MB_per_s"] = curlRate;
  state.counters["curl_to_disk_MB_per_s"] = curlDiskRate;
  state.counters["MB_per_s"] = rate;
  state.counters["ratio"] = ratio;
  state.counters["ratio_to_disk"] = rate / curlDiskRate;
  state.counters["peak_rss_growth_MB"] = static_cast<double>(peakGrowthKb) / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(kPackageBytes) * state.iterations());
  std::string label;
  char msg[160];
  // The cache syncs what it writes, so the target is curl's rate to a synced file: syncing the
  // package alone takes longer here than curl's whole fetch to nowhere.
  if (double toDisk = rate / curlDiskRate; toDisk < kTargetRatio) {
    std::snprintf(msg, sizeof msg, "below target: %.0f %% of the rate of curl to a synced file (at least %.0f %%)",
                  toDisk * 100, kTargetRatio * 100);
    label = msg;
  }
  if (withFloor) {
    double toFloor = fetchTotal / floorTotal;
    state.counters["ratio_to_floor"] = toFloor;
    state.counters["target_ratio_to_floor"] = kTargetRatioToFloor;
    if (toFloor > kTargetRatioToFloor) {
      std::snprintf(msg, sizeof msg, "%sabove target: %.2f times the floor (at most %.1f)", label.empty() ? "" : "; ",
                    toFloor, kTargetRatioToFloor);
      label += msg;
    }
  }
  if (!label.empty()) state.SetLabel(label);
}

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

// The same work by hand with the HTTP library: streamed to a file through a 1 MiB buffer,
// SHA-256 checked, synced and renamed. What the library allows, for comparison.
Fetch PlainClientDownload(const ward360::app::ContentHost& host) {
  Fetch f;
  fs::path part = Content().dir / "plain.part", done = Content().dir / "plain.bundle";
  long before = StatusKb("VmRSS:");
  ResetPeakRss();
  auto t = SteadyClock::now();
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    f.error = "cannot create " + part.string();
    return f;
  }
  std::vector<char> buffer;
  buffer.reserve(1 << 20);
  bool writeOk = true;
  auto flush = [&] {
    size_t at = 0;
    while (writeOk && at < buffer.size()) {
      ssize_t n = ::write(fd, buffer.data() + at, buffer.size() - at);
      writeOk = n > 0;
      at += n > 0 ? static_cast<size_t>(n) : 0;
    }
    buffer.clear();
  };
  engine::Sha256 hash;
  httplib::Client client("127.0.0.1", host.port());
  auto r = client.Get("/" + Content().package, [&](const char* data, size_t n) {
    hash.Update(data, n);
    if (buffer.size() + n > buffer.capacity()) flush();
    buffer.insert(buffer.end(), data, data + n);
    return writeOk;
  });
  flush();
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  std::string digest = hash.HexDigest();
  if (r && r->status == 200 && writeOk && synced && !digest.empty() && ::rename(part.c_str(), done.c_str()) == 0)
    f.seconds = SecondsSince(t);
  else
    f.error = "the plain client's download failed";
  f.peakGrowthKb = StatusKb("VmHWM:") - before;
  std::error_code ec;
  fs::remove(done, ec);
  fs::remove(part, ec);
  return f;
}

void BM_PackageDownloadAgainstCurl(benchmark::State& state) { AgainstCurl(state, DeliveryDownload, true); }
BENCHMARK(BM_PackageDownloadAgainstCurl)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainClientDownloadAgainstCurl(benchmark::State& state) { AgainstCurl(state, PlainClientDownload); }
BENCHMARK(BM_PlainClientDownloadAgainstCurl)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
