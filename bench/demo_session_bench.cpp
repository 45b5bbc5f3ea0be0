// The demo session (make demo) as a user runs it, less its rate-limited downloads: the wall time
// the headless runner spends on everything else (requests, probes, scene loads, frames).
// make bench passes the command, the content and the script in the environment.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// The trace is flushed per line, so the moment a line appears is the moment it happened. Every
// download counts from its first progress line to its request line; overlapping ones once.
struct TraceWatch {
  std::string path;
  std::atomic<bool> stop{false};
  std::set<std::string> active;
  Clock::time_point since{};
  Clock::duration downloading{};
  int downloads = 0;

  static std::string Target(const std::string& line) {
    auto at = line.find("\"target\":\"");
    if (at == std::string::npos) return {};
    at += 10;
    return line.substr(at, line.find('"', at) - at);
  }
  void Line(const std::string& line, Clock::time_point now) {
    if (line.find("\"ev\":\"download\"") != std::string::npos) {
      if (active.empty()) since = now;
      active.insert(Target(line));
    } else if (line.find("\"ev\":\"request\",\"kind\":\"download\"") != std::string::npos) {
      if (active.erase(Target(line)) && active.empty()) downloading += now - since;
      ++downloads;
    }
  }
  void Run() {
    std::string pending;
    std::ifstream in;
    while (!stop.load()) {
      if (!in.is_open()) in.open(path);
      char buf[65536];
      if (in.is_open()) {
        in.read(buf, sizeof buf);
        auto n = in.gcount();
        in.clear();
        pending.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
          Line(pending.substr(0, nl), Clock::now());
          pending.erase(0, nl + 1);
        }
        if (n > 0) continue;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
};

// The part of any run that no session work can save: starting the command, which loads its
// libraries (OpenSSL, SQLite, the HTTP library), and its ending, measured on `--version`.
double ProcessFloorMs(const char* bin) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string a0 = bin, a1 = "--version";
  char* argv[] = {a0.data(), a1.data(), nullptr};
  constexpr int kRuns = 10;
  auto t0 = Clock::now();
  for (int i = 0; i < kRuns; ++i) {
    pid_t pid = -1;
    int status = 0;
    if (posix_spawn(&pid, bin, &actions, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kRuns;
}

void BM_DemoSessionLessDownload(benchmark::State& state) {
  const char* bin = Env("WARD360_BIN");
  const char* content = Env("WARD360_DEMO_CONTENT");
  const char* script = Env("WARD360_DEMO_SCRIPT");
  const char* rate = Env("WARD360_DEMO_RATE");
  if (!bin || !content || !script || !rate) {
    state.SkipWithError("run through make bench (it packs the demo content and names it)");
    return;
  }
  for (auto _ : state) {
    auto dir = std::filesystem::temp_directory_path() / ("ward360-demo-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
    TraceWatch watch;
    watch.path = (dir / "trace.jsonl").string();
    std::thread tail([&] { watch.Run(); });
    std::string data = (dir / "data").string();
    std::vector<std::string> args{bin,         "run",   "--headless",  "--script", script,    "--data",  data,
                                  "--content", content, "--host-rate", rate,       "--trace", watch.path};
    // The ward round's end sends its results row to the cloud tables the settings name.
    if (const char* settings = Env("WARD360_DEMO_SETTINGS")) args.insert(args.end(), {"--settings", settings});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto t0 = Clock::now();
    pid_t pid = -1;
    int rc = posix_spawn(&pid, bin, &actions, nullptr, argv.data(), environ);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    auto wall = Clock::now() - t0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the last lines
    watch.stop = true;
    tail.join();
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::remove_all(dir);
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || watch.downloads == 0) {
      state.SkipWithError("the demo session failed (run make demo to see why)");
      return;
    }
    auto download = watch.downloading;
    using ms = std::chrono::duration<double, std::milli>;
    state.counters["wall_ms"] = ms(wall).count();
    state.counters["download_ms"] = ms(download).count();
    state.counters["wall_less_download_ms"] = ms(wall - download).count();
    const double floor = ProcessFloorMs(bin);
    state.counters["process_floor_ms"] = floor;
    // The session's own work: what is left once the command's start and end are taken out.
    state.counters["above_floor_ms"] = ms(wall - download).count() - floor;
  }
}
BENCHMARK(BM_DemoSessionLessDownload)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
