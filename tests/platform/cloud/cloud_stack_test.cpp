// The cloud client against the local stack: a real table service behind a front that hands out
// credentials, checks every signature and injects faults.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/cloud/dynamo_client.h"
#include "platform/engine.h"
#include "tests/platform/local_store/recording_sink.h"
#include "tests/platform/local_store/temp_dir.h"
#include "tests/support/cloud_stack.h"

using namespace engine;
using nlohmann::json;

namespace {

// Sends the cloud client's requests to a local stack and checks items, scans, retries, refusals
// and signatures. Calls are asynchronous: a callback fills an optional, and Wait steps the runtime
// until it is filled, so that a test reads from top to bottom. The stack keeps a list of the
// requests it got and takes commands that queue faults or expire credentials. A test that counts
// requests in a new phase sends "reset" first.
class CloudStackTest : public ::testing::Test {
 protected:
  CloudStackTest() { rt.SetTraceSink(&sink); }
  // Ends the client while the runtime, the stack and the sink are still there.
  ~CloudStackTest() override { client.reset(); }

  std::unique_ptr<CloudTables> Make(cloud::Transport transport = {}) {
    DynamoCloudOptions o;
    o.endpoint = stack.endpoint();
    o.identityPool = testutil::CloudStack::pool();
    o.identityRegion = o.tableRegion = "eu-west-1";
    o.identityFile = dir / "cloud_identity.json";
    // A short base delay keeps the retries well inside the 30 seconds that Wait allows.
    o.retryBaseSeconds = 0.2;
    o.jitterSeed = 3;
    // Two items a page make the five rows of the scan test span three pages.
    o.scanPageSize = 2;
    o.timeout = std::chrono::seconds(5);
    o.transport = std::move(transport);
    return MakeDynamoCloudTables(o);
  }

  // The deadline is in real time, because the answers come from a real service and not from the
  // runtime's clock. When it passes, the test is marked as failed but goes on with a default T, so
  // callers get a value either way.
  template <class T>
  T Wait(std::optional<T>& got) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!got && std::chrono::steady_clock::now() < deadline) {
      rt.Step();
      std::this_thread::yield();
    }
    EXPECT_TRUE(got.has_value()) << "no answer";
    return got.value_or(T{});
  }
  // The key parameter names the attribute that KeyDoesNotExist tests; it is not the value of the
  // key.
  CloudStatus Put(const std::string& table, const CloudItem& item, PutCondition c = PutCondition::None,
                  const std::string& key = "email") {
    std::optional<CloudStatus> got;
    client->PutItem(table, item, c, key, owner, [&](const CloudStatus& s) { got = s; });
    return Wait(got);
  }
  std::pair<CloudStatus, CloudItem> Get(const std::string& table, const CloudItem& key) {
    std::optional<std::pair<CloudStatus, CloudItem>> got;
    client->GetItem(table, key, owner, [&](const CloudStatus& s, const CloudItem& i) { got.emplace(s, i); });
    return Wait(got);
  }
  // Gives each request as its operation and the status it was answered with, such as "PutItem
  // 400", so that one comparison checks order, count and outcome.
  std::vector<std::string> Targets() {
    std::vector<std::string> out;
    for (auto& r : stack.Requests()) out.push_back(r["target"].get<std::string>() + " " + std::to_string(r["status"].get<int>()));
    return out;
  }

  Runtime rt;
  testutil::RecordingSink sink;
  testutil::TempDir dir;
  testutil::CloudStack stack;
  std::shared_ptr<int> owner = std::make_shared<int>(0);
  // Must stay the last member: Make reads the stack's endpoint and the folder, which have to be
  // built by then.
  std::unique_ptr<CloudTables> client = Make();
};

TEST_F(CloudStackTest, ItemsAreReadPutWholeAndPutOnceUnderTheCondition) {
  std::optional<CloudStatus> loaded;
  client->LoadTable("dvktb", owner, [&](const CloudStatus& s) { loaded = s; });
  EXPECT_TRUE(Wait(loaded).ok());

  auto [s0, missing] = Get("dvktb", {{"email", "nobody@example.org"}});
  EXPECT_TRUE(s0.ok()) << s0.Describe();
  EXPECT_TRUE(missing.empty()) << "a missing key is an empty item";

  ASSERT_TRUE(Put("dvktb", {{"email", "a@example.org"}, {"Q3", "B"}, {"END DATE", "2024-01-01 09:00"}}).ok());
  // The second row leaves out Q3 and END DATE. If the client or the service merged rows, they
  // would still be there in the comparison below.
  ASSERT_TRUE(Put("dvktb", {{"email", "a@example.org"}, {"Q4", "C"}}).ok());
  auto [s1, item] = Get("dvktb", {{"email", "a@example.org"}});
  EXPECT_EQ(item, (CloudItem{{"email", "a@example.org"}, {"Q4", "C"}})) << "replaced whole";

  CloudStatus again = Put("dvktb", {{"email", "a@example.org"}, {"Q4", "D"}}, PutCondition::KeyDoesNotExist);
  EXPECT_EQ(again.kind, CloudErrorKind::ConditionFailed) << again.Describe();
  EXPECT_EQ(Get("dvktb", {{"email", "a@example.org"}}).second.at("Q4"), "C") << "the first row stays";
  EXPECT_TRUE(Put("dvktb", {{"email", "b@example.org"}}, PutCondition::KeyDoesNotExist).ok());
}

TEST_F(CloudStackTest, AScanFollowsEveryPageUpToTheLimit) {
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(Put("users2", {{"email", "u" + std::to_string(i)}, {"role", "Nurse"}, {"score", "7"}}).ok());
  struct Case {
    int maxPages;
    size_t items;
    bool complete;
  };
  // Ten pages are more than enough: 2 + 2 + 1 gives all 5 items. Two pages stop at 4 items with
  // one left, so the result is not complete.
  for (auto c : {Case{10, 5, true}, Case{2, 4, false}}) {
    std::optional<std::pair<CloudStatus, CloudScanResult>> got;
    client->Scan("users2", {"role", "score"}, c.maxPages, owner,
                 [&](const CloudStatus& s, const CloudScanResult& r) { got.emplace(s, r); });
    auto [s, r] = Wait(got);
    EXPECT_TRUE(s.ok()) << s.Describe();
    EXPECT_EQ(r.items.size(), c.items) << c.maxPages;
    EXPECT_EQ(r.complete, c.complete) << c.maxPages;
    for (auto& item : r.items) EXPECT_EQ(item, (CloudItem{{"role", "Nurse"}, {"score", "7"}})) << "only what was asked";
  }
}

TEST_F(CloudStackTest, PassingFaultsAreRetriedWithGrowingDelays) {
  for (const char* kind : {"throttle", "500", "cut"}) {
    stack.Control("reset");
    // "reset" clears the stack's requests but not the sink, which gathers events over all three
    // kinds; hence the count to subtract.
    size_t retriesBefore = sink.Of("cloud-retry").size();
    // Each fault is used up by one request, so the third attempt meets none and succeeds.
    stack.Control("faults", json::array({{{"kind", kind}}, {{"kind", kind}}}));
    CloudStatus s = Put("dvktb", {{"email", std::string(kind) + "@example.org"}});
    EXPECT_TRUE(s.ok()) << kind << ": " << s.Describe();
    EXPECT_EQ(stack.Requests().size(), 3u) << kind << ": two faults and the success";
    auto retries = sink.Of("cloud-retry");
    ASSERT_EQ(retries.size() - retriesBefore, 2u) << kind;
    EXPECT_NE(retries[retriesBefore].find(R"("attempt":2)"), std::string::npos);
    EXPECT_NE(retries[retriesBefore + 1].find(R"("attempt":3)"), std::string::npos);
  }
  // Three in a row: the third failure is final.
  stack.Control("reset");
  stack.Control("faults", json::array({{{"kind", "throttle"}}, {{"kind", "throttle"}}, {{"kind", "throttle"}}}));
  CloudStatus s = Put("dvktb", {{"email", "x@example.org"}});
  EXPECT_EQ(s.kind, CloudErrorKind::Throttled);
  EXPECT_EQ(stack.Requests().size(), 3u);
}

TEST_F(CloudStackTest, RefusalsAreFinalAndExpiredCredentialsAreRenewedForTheSameIdentity) {
  auto [s, item] = Get("no-such-table", {{"email", "a"}});
  EXPECT_EQ(s.kind, CloudErrorKind::NotFound) << s.Describe();
  // One entry shows that the client sent the request once and took the answer as final.
  EXPECT_EQ(Targets(), std::vector<std::string>{"GetItem 400"}) << "not retried";

  stack.Control("reset");
  stack.Control("expire");
  EXPECT_TRUE(Put("dvktb", {{"email", "late@example.org"}}).ok());
  // The first send is refused for its expired credentials, and the same call then succeeds with
  // new ones, without the caller seeing an error.
  EXPECT_EQ(Targets(), (std::vector<std::string>{"PutItem 400", "PutItem 200"}));
  EXPECT_EQ(stack.Identities(), 1) << "new credentials, the same identity";
}

TEST_F(CloudStackTest, TheFrontRefusesATamperedSignature) {
  auto http = cloud::MakeHttpTransport(std::chrono::seconds(5));
  // The transport gets the message after it was signed, so a change made here no longer fits the
  // signature. Both table names have five letters, which keeps the body's length the same.
  // Identity calls carry no TableName and go through unchanged.
  client = Make([http](const std::string& e, const cloud::HttpMessage& m) {
    cloud::HttpMessage changed = m;
    if (m.body.find("TableName") != std::string::npos) changed.body.replace(changed.body.find("dvktb"), 5, "users");
    return http(e, changed);
  });
  CloudStatus s = Put("dvktb", {{"email", "a@example.org"}});
  EXPECT_EQ(s.kind, CloudErrorKind::AccessDenied);
  EXPECT_EQ(s.type, "InvalidSignatureException") << s.Describe();
  EXPECT_EQ(stack.Requests().size(), 1u);
}

}  // namespace
