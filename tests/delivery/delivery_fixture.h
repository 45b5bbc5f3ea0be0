#pragma once
// The services the delivery components stand on, as doubles: a memory store, a headless network,
// the scripted asset delivery system over real temporary cache folders, and a set free space.
// Debug-hook messages and engine log lines are collected with the time they came.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launch/CustomDebug.h"
#include "platform/app_settings.h"
#include "platform/device.h"
#include "platform/disk_space.h"
#include "platform/engine.h"
#include "platform/local_store.h"
#include "tests/delivery/fake_asset_delivery.h"

namespace delivery_test {

namespace fs = std::filesystem;

class DeliveryFixture : public ::testing::Test {
 protected:
  DeliveryFixture() {
    rt.SetLogOutput(nullptr);
    rt.SetTraceSink(&sink_);
    engine::AppSettings::Clear();
    engine::LocalStore::Install(engine::MakeMemoryStore());
    network = &engine::InstallHeadlessNetwork();
    auto fake = std::make_unique<FakeAssetDelivery>();
    assets = fake.get();
    engine::AssetDelivery::Install(std::move(fake));
    engine::DiskSpace::SetOverride(100000);
    CustomDebug::SetTestObserver([this](std::string_view m) { debug.push_back({std::string(m), rt.time()}); });
    root = fs::temp_directory_path() / ("ward360-delivery-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    cache = root / "cache";
    fs::create_directories(cache);
    assets->cachePaths = {cache.string()};
  }
  ~DeliveryFixture() override {
    CustomDebug::SetTestObserver(nullptr);
    engine::AssetDelivery::Install(nullptr);
    engine::NetworkService::Install(nullptr);
    engine::LocalStore::Install(nullptr);
    engine::DiskSpace::SetOverride(std::nullopt);
    engine::AppSettings::Clear();
    rt.SetTraceSink(nullptr);
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // A folder (with its parents) under the test's own temporary root.
  std::string Folder(const fs::path& p) {
    fs::create_directories(p);
    return p.string();
  }
  static void PutFile(const fs::path& p) { std::ofstream(p) << "x"; }

  engine::LocalStore& store() { return engine::LocalStore::Get(); }

  struct Message {
    std::string text;
    double time;
  };
  int DebugCount(std::string_view text) const {
    int n = 0;
    for (auto& m : debug) n += m.text == text;
    return n;
  }
  // Times at which the debug hook was handed exactly this text.
  std::vector<double> DebugTimes(std::string_view text) const {
    std::vector<double> out;
    for (auto& m : debug)
      if (m.text == text) out.push_back(m.time);
    return out;
  }
  bool DebugMentions(std::string_view part) const {
    for (auto& m : debug)
      if (m.text.find(part) != std::string::npos) return true;
    return false;
  }
  int LogCount(std::string_view text) const {
    int n = 0;
    for (auto& l : logs) n += l == text;
    return n;
  }

  engine::Runtime rt;
  engine::HeadlessNetwork* network = nullptr;
  FakeAssetDelivery* assets = nullptr;
  std::vector<Message> debug;
  std::vector<std::string> logs;
  fs::path root, cache;

 private:
  struct LogSink : engine::TraceSink {
    explicit LogSink(std::vector<std::string>* l) : logs(l) {}
    std::vector<std::string>* logs;
    void OnTrace(std::string_view ev, const std::vector<engine::TraceField>& fields) override {
      if (ev == "log") logs->push_back(std::get<std::string>(fields[0].value));
    }
  };
  LogSink sink_{&logs};
};

}  // namespace delivery_test
