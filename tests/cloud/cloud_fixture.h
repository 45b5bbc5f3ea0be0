#pragma once
// The score and statistics boards against the local cloud stack: a scene built in code on a
// memory store and a headless device (its clock reads 2024-01-01 09:00), the real client
// installed as the cloud tables, and a second client of the test's own for seeding tables and
// reading them back through the front.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/cloud/dynamo_client.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/local_store.h"
#include "platform/widgets.h"
#include "store/LocalDBManager.h"
#include "tests/platform/local_store/recording_sink.h"
#include "tests/platform/local_store/temp_dir.h"
#include "tests/support/cloud_stack.h"

namespace cloud_test {

class CloudFixture : public ::testing::Test {
 protected:
  CloudFixture() {
    rt.SetLogOutput(nullptr);
    rt.SetTraceSink(&sink);
    engine::LocalStore::Install(engine::MakeMemoryStore());
    device = &engine::InstallHeadlessDevice();
    InstallClient();
    own = Make("own_identity.json");
  }
  ~CloudFixture() override {
    rt.SetTraceSink(nullptr);
    engine::CloudTables::Install(nullptr);
    own.reset();
    engine::LocalStore::Install(nullptr);
    engine::DeviceService::Install(nullptr);
  }

  std::unique_ptr<engine::CloudTables> Make(const std::string& identity) {
    engine::DynamoCloudOptions o;
    o.endpoint = stack.endpoint();
    o.identityPool = testutil::CloudStack::pool();
    o.identityRegion = o.tableRegion = "eu-west-1";
    o.identityFile = dir / identity;
    o.retryBaseSeconds = 0.2;
    o.jitterSeed = 7;
    o.scanPageSize = 2;  // every scan of a few rows spans pages
    o.timeout = std::chrono::seconds(5);
    return engine::MakeDynamoCloudTables(o);
  }
  // The application's client; a new one is what a restarted run has (the same identity file).
  void InstallClient() { engine::CloudTables::Install(Make("cloud_identity.json")); }

  void Profile(const std::string& email, const std::string& country, const std::string& speciality) {
    LocalDBManager::StoreRegistroInfos("Ana", "Lopez", email, country, speciality);
    LocalDBManager::StoreRegistroDate();
  }

  // Steps the deterministic clock until `done` (or maxSeconds of it); the stack answers on real
  // time meanwhile, and 30 s of that is the limit.
  bool RunUntil(const std::function<bool()>& done, double maxSeconds = 1e6) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    double until = rt.time() + maxSeconds;
    while (!done()) {
      if (rt.time() > until || std::chrono::steady_clock::now() > deadline) return false;
      rt.Step();
      std::this_thread::yield();
    }
    return true;
  }
  // Until the runtime waits for no request of the client.
  void Settle() {
    ASSERT_TRUE(RunUntil([&] { return rt.realWorkInFlight() == 0; })) << "requests never ended";
  }

  void Seed(const std::string& table, const engine::CloudItem& item) {
    std::optional<engine::CloudStatus> got;
    own->PutItem(table, item, engine::PutCondition::None, "", token, [&](const engine::CloudStatus& s) { got = s; });
    ASSERT_TRUE(RunUntil([&] { return got.has_value(); }));
    ASSERT_TRUE(got->ok()) << got->Describe();
  }
  engine::CloudItem Read(const std::string& table, const engine::CloudItem& key) {
    std::optional<engine::CloudItem> got;
    own->GetItem(table, key, token, [&](const engine::CloudStatus& s, const engine::CloudItem& i) {
      EXPECT_TRUE(s.ok()) << s.Describe();
      got = i;
    });
    EXPECT_TRUE(RunUntil([&] { return got.has_value(); }));
    return got.value_or(engine::CloudItem{});
  }
  std::vector<engine::CloudItem> All(const std::string& table) {
    std::optional<std::vector<engine::CloudItem>> got;
    own->Scan(table, {}, 100, token, [&](const engine::CloudStatus& s, const engine::CloudScanResult& r) {
      EXPECT_TRUE(s.ok()) << s.Describe();
      got = r.items;
    });
    EXPECT_TRUE(RunUntil([&] { return got.has_value(); }));
    return got.value_or(std::vector<engine::CloudItem>{});
  }
  // "PutItem users2" for each table request the stack saw, in order.
  std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (auto& r : stack.Requests())
      out.push_back(r["target"].get<std::string>() + " " + r["table"].get<std::string>());
    return out;
  }
  int Count(const std::string& request) {
    int n = 0;
    for (auto& r : Requests()) n += r == request;
    return n;
  }
  // Faults for the next n requests (of one operation and table when given).
  void Fail(int n, const std::string& kind, const std::string& op = "", const std::string& table = "") {
    auto list = nlohmann::json::array();
    for (int i = 0; i < n; ++i) {
      nlohmann::json f{{"kind", kind}};
      if (!op.empty()) f["target"] = op;
      if (!table.empty()) f["table"] = table;
      list.push_back(f);
    }
    stack.Control("faults", list);
  }

  // Log lines that are exactly `text` (or begin with it).
  int Logged(const std::string& text, bool exact = true) const {
    int n = 0;
    std::string needle = "\"msg\":\"" + text + (exact ? "\"" : "");
    for (auto& l : sink.Of("log")) n += l.find(needle) != std::string::npos;
    return n;
  }

  engine::Text& TextAt(engine::GameObject& parent, const char* name) {
    return parent.CreateChild(name).AddComponent<engine::Text>();
  }

  engine::Runtime rt;
  testutil::RecordingSink sink;
  testutil::TempDir dir;
  testutil::CloudStack stack;
  engine::HeadlessDevice* device = nullptr;
  std::unique_ptr<engine::CloudTables> own;
  std::shared_ptr<int> token = std::make_shared<int>(0);
  engine::Scene* scene = &rt.CreateScene("Content");
};

}  // namespace cloud_test
