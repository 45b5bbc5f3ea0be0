#include "app/run_command.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include <CLI/CLI.hpp>

#include "app/commands.h"
#include "app/content_host.h"
#include "app/device_wiring.h"
#include "app/event_log.h"
#include "app/open_scene.h"
#include "app/paths.h"
#include "app/runner.h"
#include "app/script.h"
#include "app/services.h"
#include "app/settings.h"
#include "app/trace_file.h"
#include "app/transcript.h"
#include "app/window_wiring.h"
#include "platform/engine/registry.h"
#include "platform/engine/runtime.h"
#include "platform/local_store.h"

namespace ward360::app {

namespace {

namespace fs = std::filesystem;

bool IsAddress(const std::string& s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

// The port of an http(s) base address: where the TCP probe knocks by default, as the content
// host is the server this device needs.
int PortOf(const std::string& base) {
  auto scheme = base.find("://");
  auto hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  auto hostEnd = base.find('/', hostStart);
  std::string host = base.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  auto colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
    try {
      int port = std::stoi(host.substr(colon + 1));
      if (port > 0 && port <= 65535) return port;
    } catch (const std::exception&) {
    }
  }
  return base.rfind("https://", 0) == 0 ? 443 : 80;
}

std::string MakeDataDir(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir))
    throw std::runtime_error("cannot use the data folder " + dir + ": " + (ec ? ec.message() : "not a folder") +
                             "; choose another with --data DIR");
  // The store and the cache write there: a folder that cannot be written is said so before either opens.
  fs::path probe = fs::path(dir) / ".ward360-write-check";
  FILE* f = std::fopen(probe.c_str(), "wb");
  if (!f) {
    int err = errno;
    throw std::runtime_error("the data folder " + dir + " cannot be written (" + std::strerror(err) +
                             "); choose another with --data DIR");
  }
  std::fclose(f);
  fs::remove(probe, ec);
  return dir;
}

// One run per data folder: the store and the package cache are written by one process only. An
// advisory lock on a file of the folder, taken before either is touched and held for the run;
// the system lets it go however the process ends.
class DataFolderLock {
 public:
  explicit DataFolderLock(const std::string& dir) {
    std::string path = (fs::path(dir) / ".ward360.lock").string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
      throw std::runtime_error("the data folder " + dir + " cannot be locked (" + std::strerror(errno) +
                               "); choose another with --data DIR");
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      ::close(fd_);
      fd_ = -1;
      if (err == EWOULDBLOCK)
        throw std::runtime_error("the data folder " + dir +
                                 " is in use by another ward360 run; wait for it to end, or choose another with --data DIR");
      throw std::runtime_error("the data folder " + dir + " cannot be locked (" + std::strerror(err) + ")");
    }
  }
  ~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  int fd_ = -1;
};

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", s);
  return buf;
}

// Sanitizer builds free everything, so that a leak or a fault in a destructor is still found.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreeEverythingAtEnd = true;
#elif defined(__has_feature)
constexpr bool kFreeEverythingAtEnd = __has_feature(address_sanitizer);
#else
constexpr bool kFreeEverythingAtEnd = false;
#endif

// A number as it was given ("-1", "0.5").
std::string AsGiven(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

int RunApplication(const RunOptions& o) {
  const auto started = std::chrono::steady_clock::now();
  // Everything that can be refused is read before the first frame.
  Settings settings = o.settings.empty() ? Settings{} : LoadSettings(o.settings);
  std::optional<Script> script;
  if (!o.script.empty()) script = LoadScript(o.script);
  Pacing pacing = ParseSpeed(o.speed.empty() ? (o.headless ? "max" : "1") : o.speed);
  if (!(o.maxSeconds >= 0)) throw std::runtime_error("--max-seconds: expected a number of at least 0");
  if (o.dataGiven && o.data.empty()) throw std::runtime_error("--data: expected a folder, got an empty name");
  if (!(o.hostRate >= 0))
    throw std::runtime_error("--host-rate: expected megabytes per second, 0 (no limit) or more, got " +
                             AsGiven(o.hostRate));
  std::string mainScenePath = o.mainScene.empty() ? DefaultMainScenePath() : o.mainScene;
  engine::SceneSource mainScene;
  mainScene.file = mainScenePath;
  mainScene.name = fs::path(mainScenePath).stem().stem().string();
  mainScene.text = ReadFile(mainScenePath);
  // Read into a value while the data folder and the services are made ready: it is the largest
  // file of the first frame. A text it cannot read is read again by the loader, which says why.
  // Without a thread to spare, the loader reads it as it would any other.
  std::future<std::shared_ptr<const engine::Value>> mainSceneParsed;
  if (o.openScene.empty()) {
    try {
      mainSceneParsed = std::async(std::launch::async, [text = std::string_view(mainScene.text)] {
        auto value = std::make_shared<engine::Value>();
        std::string error;
        return engine::Value::Parse(text, *value, error) ? std::shared_ptr<const engine::Value>(std::move(value))
                                                         : nullptr;
      });
    } catch (const std::system_error&) {
    }
  }
  std::string dataDir = MakeDataDir(!o.data.empty()             ? o.data
                                    : !settings.dataDir.empty() ? settings.dataDir
                                                                : DefaultDataDir());
  DataFolderLock folderLock(dataDir);

  std::unique_ptr<ContentHost> host;
  std::string contentBase, contentFolder;
  if (!IsAddress(o.content) && o.content.find("://") != std::string::npos)
    throw std::runtime_error("--content: expected a folder or an http:// or https:// address, got " + o.content);
  if (IsAddress(o.content)) {
    if (o.hostRate > 0) throw std::runtime_error("--host-rate: only the embedded host of a content folder has a rate");
    if (auto e = CheckAddress(o.content); !e.empty()) throw std::runtime_error("--content: " + e);
    contentBase = AsBase(o.content);
  } else if (!o.content.empty() || settings.contentHost.empty()) {
    contentFolder = o.content;
    host = std::make_unique<ContentHost>(contentFolder, ContentHostOptions{.megabytesPerSecond = o.hostRate});
    contentBase = host->baseAddress();
  } else {
    if (o.hostRate > 0) throw std::runtime_error("--host-rate: only the embedded host of a content folder has a rate");
    contentBase = settings.contentHost;
  }
  std::string remoteConfigAddress =
      !settings.remoteConfig.empty() ? settings.remoteConfig : contentBase + kRemoteConfigFile;
  Settings effective = settings;
  effective.contentHost = contentBase;
  effective.remoteConfig = remoteConfigAddress;
  effective.dataDir = dataDir;

  EventLog events;
  std::unique_ptr<TraceFile> trace;
  if (!o.trace.empty()) trace = std::make_unique<TraceFile>(o.trace);
  Transcript transcript(stdout, isatty(fileno(stdout)) == 1);
  events.AddListener([&](const Event& e) { transcript.Write(e); });
  if (trace) events.AddListener([&](const Event& e) { trace->Write(e); });

  // Before the services and the runtime, so that it is closed after both.
  std::unique_ptr<engine::window::Window> window = OpenWindow(o, pacing.max);
  RunServices services(dataDir);
  services.InstallStore();
  // A damaged store was mended at open: said once, where the person and the trace see it.
  if (auto notice = engine::LocalStore::Get().openNotice(); !notice.empty()) {
    std::fprintf(stderr, "ward360: %s\n", notice.c_str());
    events.Record("note", {{"msg", notice}});
  }
  services.Publish(effective);
  auto rt = window ? std::make_unique<engine::Runtime>(window->MakeClock()) : std::make_unique<engine::Runtime>();
  // However the run ends, things end in the order the services ask.
  struct Ending {
    Transcript& transcript;
    RunServices& services;
    std::unique_ptr<engine::Runtime>& rt;
    std::unique_ptr<ContentHost>& host;
    bool done = false;
    ~Ending() { Now(); }
    void Now() {
      if (done) return;
      done = true;
      transcript.Finish();
      services.UninstallBeforeRuntime();
      rt.reset();
      // Nothing asks the embedded host for more once the runtime is gone: its threads end while
      // the store's close waits on the disk.
      std::thread stopHost;
      try {
        stopHost = std::thread([this] { host.reset(); });
      } catch (const std::system_error&) {
        host.reset();
      }
      services.UninstallAfterRuntime();
      if (stopHost.joinable()) stopHost.join();
      transcript.Finish();
    }
  } ending{transcript, services, rt, host};

  rt->SetTraceSink(&events);
  // Log lines reach the transcript through the trace, shown or not.
  rt->SetLogOutput([](std::string_view, bool) {});
  services.InstallRemoteConfig(script ? &*script : nullptr, remoteConfigAddress, contentFolder);
  services.InstallAssetDelivery(contentBase);
  services.InstallCloud(settings.cloud);
  services.InstallDevice(o.headless || script.has_value());
  engine::SystemNetworkOptions network;
  network.tcpPort = settings.probePort > 0 ? settings.probePort : PortOf(contentBase);
  services.InstallNetwork(script ? &*script : nullptr, std::move(network));
  if (script && script->setup) services.ApplySetup(*script->setup);

  Runner runner(*rt, events, pacing);
  runner.deviceStep = [&](const Step& s) {
    if (s.kind == Step::Kind::Screenshot && window) return window->Screenshot(s.text);
    return services.DeviceStep(s);
  };
  runner.screen = ReadScreen;
  if (!o.openScene.empty()) {
    if (auto e = OpenSceneByAddress(*rt, runner, o.openScene); !e.empty()) throw engine::Error("--open-scene: " + e);
  } else {
    if (mainSceneParsed.valid()) mainScene.parsed = mainSceneParsed.get();
    auto load = rt->LoadScene(mainScene);
    runner.Frame();
    if (load.Status() == engine::OperationStatus::Failed) throw engine::Error(load.Error());
  }

  // Once the store is closed and the host stopped, what is left is memory and descriptors the
  // system takes back at once; freeing the scenes' values and the script piece by piece would
  // cost the session a millisecond for nothing.
  auto end = [&](int code) {
    ending.Now();
    if (o.endProcess && !window && !kFreeEverythingAtEnd) {
      std::fflush(nullptr);
      std::_Exit(code);
    }
    return code;
  };
  auto timing = [&] {
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return Seconds(rt->time()) + " s simulated, " + Seconds(wall) + " s wall";
  };
  if (!script) {
    runner.RunFor(o.maxSeconds - rt->time());
    transcript.End(rt->time(), rt->hasQuit() ? "ended: the application quit, " + timing()
                                             : "ended: --max-seconds " + AsGiven(o.maxSeconds) + " passed, " +
                                                   timing());
    return end(0);
  }
  std::string failure;
  const bool passed = runner.RunScript(*script, failure);
  const std::string steps = std::to_string(runner.stepsRun()) + (runner.stepsRun() == 1 ? " step, " : " steps, ");
  if (passed) {
    transcript.End(rt->time(), "passed: " + steps + timing());
    return end(0);
  }
  failure = EventLog::WithoutAddressCredentials(failure);
  transcript.End(rt->time(), "failed at " + failure.substr(0, failure.find(": ")) + ": " + steps + timing());
  std::fprintf(stderr, "%s\n", failure.c_str());
  return end(1);
}

void AddRunCommand(CLI::App& app, int& exitCode) {
  auto opts = std::make_shared<RunOptions>();
  auto* cmd = app.add_subcommand("run", "Start the application in its main scene");
  cmd->add_flag("--headless", opts->headless, "No window: play on the deterministic 30 fps clock");
  cmd->add_option("--script", opts->script, "Session script (JSON lines) to play")->type_name("FILE");
  cmd->add_option("--trace", opts->trace, "Write every observed event to FILE as JSON lines")->type_name("FILE");
  auto* data =
      cmd->add_option("--data", opts->data, "The device's data folder (default: $XDG_DATA_HOME/ward360)")->type_name("DIR");
  cmd->add_option("--content", opts->content, "Content host: a folder of packed content to serve, or a base address")
      ->type_name("DIR|URL");
  cmd->add_option("--settings", opts->settings, "Settings file (JSON)")->type_name("FILE");
  cmd->add_option("--speed", opts->speed, "max (default headless) or a factor of the wall clock")
      ->type_name("max|FACTOR");
  cmd->add_option("--max-seconds", opts->maxSeconds, "Without a script: simulated seconds to run")
      ->type_name("N")
      ->capture_default_str();
  cmd->add_option("--host-rate", opts->hostRate,
                  "Rate limit of the embedded content host in megabytes per second (default: none)")
      ->type_name("MB_PER_S");
  cmd->add_option("--main-scene", opts->mainScene, "Main scene file (default: the one that ships with ward360)")
      ->type_name("FILE");
  cmd->add_option("--open-scene", opts->openScene,
                  "Start in this scene of the content (by its address) instead of the main scene")
      ->type_name("ADDRESS");
  AddWindowOptions(*cmd, *opts);
  cmd->callback([opts, data, &exitCode] {
    opts->dataGiven = data->count() > 0;
    opts->endProcess = true;
    exitCode = RunApplication(*opts);
  });
}

}  // namespace ward360::app
