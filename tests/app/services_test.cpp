// The services of a run: the store in the data folder, the remote configuration as the script or
// the content host answers it (kept for later runs like the real service), the device's setup.
#include "app/services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/content_host.h"
#include "platform/device.h"
#include "platform/disk_space.h"
#include "platform/engine.h"
#include "platform/local_store.h"
#include "platform/remote_config.h"

namespace ward360::app {
namespace {

namespace fs = std::filesystem;

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "ward360-services-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    rt_.SetTraceSink(&events_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One fetch of the installed service, on the frames of the runtime; the origin it reported.
  std::string FetchOnce() {
    size_t before = events_.OfKind("request").size();
    engine::RemoteConfig::Get().Fetch();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events_.OfKind("request").size() == before && std::chrono::steady_clock::now() < deadline) {
      rt_.Step();
      if (rt_.realWorkInFlight() > 0) std::this_thread::yield();
    }
    auto requests = events_.OfKind("request");
    if (requests.size() == before) return "no answer";
    return requests.back()->fields.value("detail", "");
  }
  Script Parse(const std::string& text) { return ParseScript(text, "s.jsonl"); }

  fs::path dir_;
  EventLog events_;
  engine::Runtime rt_;
};

TEST_F(ServicesTest, AScriptedConfigurationIsKeptForLaterRunsAsTheRealOneIs) {
  Script fresh = Parse(R"({"setup": {"remote_config": {"android_version": "2.0"}}})");
  {
    RunServices s(dir_.string());
    s.InstallRemoteConfig(&fresh, "http://127.0.0.1:1/remote_config.json", "");
    EXPECT_EQ(FetchOnce(), "remote");
    EXPECT_EQ(engine::RemoteConfig::Get().GetString("android_version"), "2.0");
    // A later step takes the service away.
    Step down;
    down.kind = Step::Kind::RemoteConfig;
    EXPECT_EQ(s.DeviceStep(down), "");
    EXPECT_EQ(FetchOnce(), "cached");
    s.UninstallBeforeRuntime();
  }
  EXPECT_TRUE(fs::exists(KeptConfigPath(dir_.string())));
  Script unreachable = Parse(R"({"setup": {"remote_config": null}})");
  {
    RunServices s(dir_.string());
    s.InstallRemoteConfig(&unreachable, "http://127.0.0.1:1/remote_config.json", "");
    EXPECT_EQ(FetchOnce(), "cached");
    EXPECT_EQ(engine::RemoteConfig::Get().GetString("android_version"), "2.0");
  }
  fs::remove(KeptConfigPath(dir_.string()));
  {
    RunServices s(dir_.string());
    s.InstallRemoteConfig(&unreachable, "http://127.0.0.1:1/remote_config.json", "");
    EXPECT_EQ(FetchOnce(), "default");
  }
  EXPECT_FALSE(engine::RemoteConfig::Installed());
}

TEST_F(ServicesTest, WithoutAScriptedDocumentTheRealServiceFetchesBesideTheContent) {
  fs::create_directories(dir_ / "content");
  std::ofstream(dir_ / "content" / kRemoteConfigFile) << R"({"android_version": "1.5"})";
  ContentHost host((dir_ / "content").string());
  RunServices s((dir_ / "data").string());
  fs::create_directories(dir_ / "data");
  s.InstallRemoteConfig(nullptr, host.baseAddress() + kRemoteConfigFile, (dir_ / "content").string());
  EXPECT_EQ(FetchOnce(), "remote");
  EXPECT_EQ(engine::RemoteConfig::Get().GetString("android_version"), "1.5");
  Step change;
  change.kind = Step::Kind::RemoteConfig;
  EXPECT_EQ(s.DeviceStep(change), "the remote configuration is not scripted in this run");
}

TEST_F(ServicesTest, TheSetupWritesTheStoreAndSetsTheHeadlessDevice) {
  Script script = Parse(
      R"({"setup": {"store": {"VISITS": 3, "NAME": "Ana"}, "app_version": "0.9", "system_language": "ChineseTraditional",)"
      R"( "device": "landscape-right", "screen": {"w": 1920, "h": 1080}, "network": "carrier", "free_mb": 42, "now": "2024-05-06 07:08"}})");
  {
    RunServices s(dir_.string());
    s.InstallStore();
    s.InstallDevice(true);
    s.ApplySetup(*script.setup);
    EXPECT_EQ(engine::LocalStore::Get().GetInt("VISITS"), 3);
    EXPECT_EQ(engine::Application::version(), "0.9");
    EXPECT_EQ(engine::Application::systemLanguage(), engine::SystemLanguage::ChineseTraditional);
    EXPECT_EQ(engine::Input::deviceOrientation(), engine::DeviceOrientation::LandscapeRight);
    EXPECT_EQ(engine::Screen::width(), 1920);
    EXPECT_EQ(engine::Application::internetReachability(), engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(engine::DiskSpace::FreeMegabytes(), 42);
    EXPECT_EQ(engine::LocalNow().Format(), "2024-05-06 07:08");
    rt_.RunSeconds(120);
    EXPECT_EQ(engine::LocalNow().Format(), "2024-05-06 07:10") << "the local clock advances with the runtime's";
  }
  EXPECT_FALSE(engine::LocalStore::Installed());
  EXPECT_EQ(engine::DiskSpace::overrideMegabytes(), std::nullopt);
  // The store is the data folder's file: a second run reads what the first wrote.
  RunServices again(dir_.string());
  again.InstallStore();
  EXPECT_EQ(engine::LocalStore::Get().GetString("NAME"), "Ana");
}

}  // namespace
}  // namespace ward360::app
