#include "app/run_command.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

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
#include "platform/engine/registry.h"
#include "platform/engine/runtime.h"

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
    throw std::runtime_error("cannot use the data folder " + dir + ": " + (ec ? ec.message() : "not a folder"));
  return dir;
}

}  // namespace

int RunApplication(const RunOptions& o) {
  // Everything that can be refused is read before the first frame.
  Settings settings = o.settings.empty() ? Settings{} : LoadSettings(o.settings);
  std::optional<Script> script;
  if (!o.script.empty()) script = LoadScript(o.script);
  Pacing pacing = ParseSpeed(o.speed.empty() ? (o.headless ? "max" : "1") : o.speed);
  if (!(o.maxSeconds >= 0)) throw std::runtime_error("--max-seconds: expected a number of at least 0");
  std::string dataDir = MakeDataDir(!o.data.empty()             ? o.data
                                    : !settings.dataDir.empty() ? settings.dataDir
                                                                : DefaultDataDir());
  std::string mainScenePath = o.mainScene.empty() ? DefaultMainScenePath() : o.mainScene;
  engine::SceneSource mainScene;
  mainScene.file = mainScenePath;
  mainScene.name = fs::path(mainScenePath).stem().stem().string();
  mainScene.text = ReadFile(mainScenePath);

  std::unique_ptr<ContentHost> host;
  std::string contentBase, contentFolder;
  if (!(o.hostRate >= 0)) throw std::runtime_error("--host-rate: expected megabytes per second, at least 0");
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

  RunServices services(dataDir);
  services.InstallStore();
  services.Publish(effective);
  auto rt = std::make_unique<engine::Runtime>();
  // However the run ends, things end in the order the services ask.
  struct Ending {
    Transcript& transcript;
    RunServices& services;
    std::unique_ptr<engine::Runtime>& rt;
    ~Ending() {
      transcript.Finish();
      services.UninstallBeforeRuntime();
      rt.reset();
      services.UninstallAfterRuntime();
      transcript.Finish();
    }
  } ending{transcript, services, rt};

  rt->SetTraceSink(&events);
  // Log lines reach the transcript through the trace, shown or not.
  rt->SetLogOutput([](std::string_view, bool) {});
  services.InstallRemoteConfig(script ? &*script : nullptr, remoteConfigAddress, contentFolder);
  services.InstallAssetDelivery(contentBase);
  services.InstallDevice(o.headless || script.has_value());
  engine::SystemNetworkOptions network;
  network.tcpPort = settings.probePort > 0 ? settings.probePort : PortOf(contentBase);
  services.InstallNetwork(script ? &*script : nullptr, std::move(network));
  if (script && script->setup) services.ApplySetup(*script->setup);

  Runner runner(*rt, events, pacing);
  runner.deviceStep = [&](const Step& s) { return services.DeviceStep(s); };
  runner.screen = ReadScreen;
  if (!o.openScene.empty()) {
    if (auto e = OpenSceneByAddress(*rt, runner, o.openScene); !e.empty()) throw engine::Error("--open-scene: " + e);
  } else {
    auto load = rt->LoadScene(mainScene);
    runner.Frame();
    if (load.Status() == engine::OperationStatus::Failed) throw engine::Error(load.Error());
  }

  if (!script) {
    runner.RunFor(o.maxSeconds - rt->time());
    return 0;
  }
  std::string failure;
  if (runner.RunScript(*script, failure)) return 0;
  transcript.Finish();
  std::fprintf(stderr, "%s\n", failure.c_str());
  return 1;
}

void AddRunCommand(CLI::App& app, int& exitCode) {
  auto opts = std::make_shared<RunOptions>();
  auto* cmd = app.add_subcommand("run", "Start the application in its main scene");
  cmd->add_flag("--headless", opts->headless, "No window: play on the deterministic 30 fps clock");
  cmd->add_option("--script", opts->script, "Session script (JSON lines) to play")->type_name("FILE");
  cmd->add_option("--trace", opts->trace, "Write every observed event to FILE as JSON lines")->type_name("FILE");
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
  cmd->callback([opts, &exitCode] { exitCode = RunApplication(*opts); });
}

}  // namespace ward360::app
