#pragma once
// A main scene built in code with the launch components, on a memory store, a scripted remote
// configuration and a headless device.
#include <gtest/gtest.h>

#include "delivery/UpdateChecker.h"
#include "launch/Launchapp.h"
#include "launch/SplashScreen.h"
#include "launch/VersionChecker.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/local_store.h"
#include "platform/remote_config.h"
#include "platform/widgets.h"

class LaunchFixture : public ::testing::Test {
 protected:
  LaunchFixture() {
    InstallServices();
    rt.SetLogOutput(nullptr);
  }
  void InstallServices() {
    engine::LocalStore::Install(engine::MakeMemoryStore());
    auto rc = std::make_unique<engine::ScriptedRemoteConfig>();
    config = rc.get();
    engine::RemoteConfig::Install(std::move(rc));
    auto dev = std::make_unique<engine::HeadlessDevice>();
    device = dev.get();
    engine::DeviceService::Install(std::move(dev));
    // No network: an update check begun here ends at its failure panel, before any download.
    engine::InstallHeadlessNetwork().SetReachability(engine::NetworkReachability::NotReachable);
  }
  // For tables of cases: a fresh scene, store, configuration and device.
  void TearDownScene() {
    rt.SetTraceSink(nullptr);
    for (auto& r : scene.roots()) engine::Destroy(*r);
    rt.Step();
    InstallServices();
    logs.clear();
    rt.logEnabled = true;
  }
  ~LaunchFixture() override {
    engine::RemoteConfig::Install(nullptr);
    engine::LocalStore::Install(nullptr);
    engine::DeviceService::Install(nullptr);
    engine::NetworkService::Install(nullptr);
  }

  engine::GameObject& Panel(const char* name, bool active) {
    auto& o = canvas->CreateChild(name);
    o.AddComponent<engine::CanvasGroup>();
    o.SetActive(active);
    return o;
  }

  // Builds the launcher; the runtime calls the components from the next frame on.
  void Build() {
    canvas = &scene.CreateRoot("Canvas");
    splashA = &Panel("Splash", false);
    splashB = &Panel("Logo", false);
    alert = &Panel("UpdateAlert", false);
    loading = &Panel("Loading", false);
    form = &Panel("Form", false);
    probe = &Panel("InternetConnection", false);
    auto& launcher = scene.CreateRoot("Launcher");
    splash = &launcher.AddComponent<SplashScreen>();
    checker = &launcher.AddComponent<VersionChecker>();
    app = &launcher.AddComponent<Launchapp>();
    launcher.AddComponent<UpdateChecker>().InternetConnectionUI = {probe};
    splash->splashUIGo = {splashA, splashB};
    splash->versionChecker = checker;
    checker->launchapp = app;
    checker->updateAlertUI = {alert};
    app->LoadingUI = {loading};
    app->RegistroUI = {form};
  }

  // The update check began: its connectivity panel is up.
  bool CheckingForUpdates() const { return probe && probe->activeSelf(); }

  bool Logged(std::string_view text) const {
    for (auto& l : logs)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  struct LogSink : engine::TraceSink {
    explicit LogSink(std::vector<std::string>* l) : logs(l) {}
    std::vector<std::string>* logs;
    void OnTrace(std::string_view ev, const std::vector<engine::TraceField>& fields) override {
      if (ev == "log") logs->push_back(std::get<std::string>(fields[0].value));
    }
  };

  std::vector<std::string> logs;
  LogSink sink{&logs};
  engine::Runtime rt;
  engine::Scene& scene = rt.CreateScene("Main");
  engine::GameObject* canvas = nullptr;
  engine::ScriptedRemoteConfig* config = nullptr;
  engine::HeadlessDevice* device = nullptr;
  engine::GameObject *splashA = nullptr, *splashB = nullptr, *alert = nullptr, *loading = nullptr, *form = nullptr,
                     *probe = nullptr;
  SplashScreen* splash = nullptr;
  VersionChecker* checker = nullptr;
  Launchapp* app = nullptr;
};
