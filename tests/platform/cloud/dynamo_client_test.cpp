// The cloud client against a scripted transport: request and answer shapes, error mapping, the
// retry schedule on the deterministic clock, credentials and the clock correction.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/cloud/dynamo_client.h"
#include "platform/cloud/retry_policy.h"
#include "platform/engine.h"
#include "tests/platform/local_store/recording_sink.h"
#include "tests/platform/local_store/temp_dir.h"

using namespace engine;
using nlohmann::json;

namespace {

// Runs the cloud client against services scripted in the same process, so that each request can be
// read and each delay foretold. A test queues answers, makes a call and steps the Runtime until
// the callback has run; then it looks at what was sent and traced. The transport is called from
// the client's thread, hence the mutex and atomics in the fake. One fixture keeps a single
// runtime, the other replaces it under a living client. HttpDate gives the services' Date header:
// 1'700'000'000 becomes "Tue, 14 Nov 2023 22:13:20 GMT".
std::string HttpDate(int64_t epoch) {
  std::time_t t = epoch;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

// Header names are compared without regard to case, as HTTP has them. A header that is absent
// gives an empty string, which the check for unsigned identity calls relies on.
std::string HeaderOf(const cloud::HttpMessage& m, const std::string& name) {
  for (auto& [k, v] : m.headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return {};
}

// Plays the two services: identity calls answer fresh credentials; table calls take the next
// scripted answer (200 {} when none is left). Everything sent is kept.
class FakeServices {
 public:
  // The body is kept parsed, so that tests compare values and not the order or spacing of the
  // text; the message is kept for its headers.
  struct Sent {
    std::string target;
    json body;
    cloud::HttpMessage message;
  };
  // The device's clock in seconds, which tests move by adding to it. The services' clock is this
  // plus serverOffset, so a positive offset means that the device is behind.
  std::atomic<int64_t> wall{1'700'000'000};
  std::atomic<int64_t> serverOffset{0};
  int64_t credentialSeconds = 3600;

  cloud::HttpReply operator()(const std::string&, const cloud::HttpMessage& m) {
    std::lock_guard lock(mutex_);
    std::string target = HeaderOf(m, "X-Amz-Target");
    // Recorded before an answer is chosen, so a request whose connection breaks counts as sent
    // too.
    sent_.push_back({target, json::parse(m.body), m});
    cloud::HttpReply r;
    r.date = HttpDate(wall + serverOffset);
    if (target == "AWSCognitoIdentityService.GetId") {
      r.status = 200;
      // The number grows with each call, so a client that asked for a second identity would show
      // up as id-2.
      r.body = json{{"IdentityId", "local:id-" + std::to_string(++ids_)}}.dump();
    } else if (target == "AWSCognitoIdentityService.GetCredentialsForIdentity") {
      // Numbered keys and tokens let a test tell which set of credentials signed a request.
      ++keys_;
      r.status = 200;
      r.body = json{{"IdentityId", sent_.back().body["IdentityId"]},
                    {"Credentials",
                     {{"AccessKeyId", "AK" + std::to_string(keys_)},
                      {"SecretKey", "secret"},
                      {"SessionToken", "token" + std::to_string(keys_)},
                      {"Expiration", wall + serverOffset + credentialSeconds}}}}
                   .dump();
    } else if (!answers_.empty()) {
      // The scripted reply replaces the one prepared above, and its date with it, so the date is
      // stamped again at the time of sending. Status 0 means that no answer came, and so it gets
      // no date.
      r = answers_.front();
      answers_.pop_front();
      if (r.date.empty() && r.status) r.date = HttpDate(wall + serverOffset);
    } else {
      // An empty object is a success for a put and a missing item for a get, so tests need to
      // script only the answers they care about.
      r.status = 200;
      r.body = "{}";
    }
    return r;
  }
  void Answer(int status, json body) {
    std::lock_guard lock(mutex_);
    answers_.push_back({status, body.dump(), "", "", false});
  }
  void Cut() {
    std::lock_guard lock(mutex_);
    answers_.push_back({0, "", "", "the connection broke", false});
  }
  // Returns copies made under the lock, so that a test can read them while the client's thread
  // goes on sending. The prefix must match from the first character; an empty one matches every
  // request.
  std::vector<Sent> Sent_(const std::string& prefix = "") {
    std::lock_guard lock(mutex_);
    std::vector<Sent> out;
    for (auto& s : sent_)
      if (s.target.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
  }
  size_t TableCalls() { return Sent_("DynamoDB").size(); }

 private:
  std::mutex mutex_;
  std::vector<Sent> sent_;
  std::deque<cloud::HttpReply> answers_;
  int ids_ = 0, keys_ = 0;
};

// The lambdas hold the fake by shared_ptr, so it lives as long as the client keeps them.
DynamoCloudOptions FakeOptions(const std::shared_ptr<FakeServices>& fake, const testutil::TempDir& dir,
                               uint32_t seed = 7) {
  DynamoCloudOptions o;
  o.identityPool = "local:pool";
  o.identityRegion = "eu-west-1";
  o.tableRegion = "eu-west-1";
  o.identityFile = dir / "data/cloud_identity.json";
  o.retryBaseSeconds = 0.5;
  // With a fixed seed the delays are the same on each run, and a test can compute them beforehand.
  o.jitterSeed = seed;
  o.wallClock = [fake] { return fake->wall.load(); };
  o.transport = [fake](const std::string& e, const cloud::HttpMessage& m) { return (*fake)(e, m); };
  return o;
}

// Steps frames until done() holds (answers come from the client's thread).
void StepUntil(Runtime& rt, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    rt.Step();
    std::this_thread::yield();
  }
  // ASSERT leaves only this function, not the test that called it. That is why the Put helpers
  // return value_or and not the bare value.
  ASSERT_TRUE(done()) << "no answer";
}

const json kThrottled = {{"__type", "com.amazon.coral.availability#ThrottlingException"}, {"message", "slow down"}};

class CloudClientTest : public ::testing::Test {
 protected:
  CloudClientTest() { rt.SetTraceSink(&sink); }
  // Ends the client first, while the runtime it works with still exists.
  ~CloudClientTest() override { client.reset(); }

  std::unique_ptr<CloudTables> Make(uint32_t seed = 7) { return MakeDynamoCloudTables(FakeOptions(fake, dir, seed)); }
  // Hides the free function of the same name, which therefore needs the leading colons.
  void StepUntil(const std::function<bool()>& done) { ::StepUntil(rt, done); }

  CloudStatus Put(const CloudItem& item, PutCondition c = PutCondition::None) {
    std::optional<CloudStatus> got;
    client->PutItem("dvktb", item, c, "email", owner, [&](const CloudStatus& s) { got = s; });
    StepUntil([&] { return got.has_value(); });
    return got.value_or(CloudStatus{});
  }

  Runtime rt;
  testutil::RecordingSink sink;
  testutil::TempDir dir;
  std::shared_ptr<FakeServices> fake = std::make_shared<FakeServices>();
  std::shared_ptr<int> owner = std::make_shared<int>(0);
  // Comes last because Make uses the fake and the folder declared above it.
  std::unique_ptr<CloudTables> client = Make();
};

TEST_F(CloudClientTest, RequestsAndAnswersHaveTheServicesShapes) {
  fake->Answer(200, {{"Item", {{"email", {{"S", "a@b.c"}}}, {"score", {{"N", "12"}}}, {"ok", {{"BOOL", true}}}}}});
  std::optional<CloudItem> item;
  client->GetItem("dvktb", {{"email", "a@b.c"}}, owner, [&](const CloudStatus& s, const CloudItem& i) {
    EXPECT_TRUE(s.ok()) << s.Describe();
    item = i;
  });
  StepUntil([&] { return item.has_value(); });
  EXPECT_EQ(*item, (CloudItem{{"email", "a@b.c"}, {"score", "12"}})) << "S and N as text; other types absent";

  auto sent = fake->Sent_();
  // The first table call brings two identity calls before it: one for the identity and one for its
  // credentials.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].target, "AWSCognitoIdentityService.GetId");
  EXPECT_EQ(sent[0].body, (json{{"IdentityPoolId", "local:pool"}}));
  EXPECT_EQ(HeaderOf(sent[0].message, "Content-Type"), "application/x-amz-json-1.1");
  EXPECT_EQ(HeaderOf(sent[0].message, "Authorization"), "") << "identity calls are not signed";
  EXPECT_EQ(sent[1].target, "AWSCognitoIdentityService.GetCredentialsForIdentity");
  EXPECT_EQ(sent[1].body, (json{{"IdentityId", "local:id-1"}}));
  auto& get = sent[2];
  EXPECT_EQ(get.target, "DynamoDB_20120810.GetItem");
  EXPECT_EQ(HeaderOf(get.message, "Content-Type"), "application/x-amz-json-1.0");
  EXPECT_EQ(get.body, (json{{"TableName", "dvktb"}, {"Key", {{"email", {{"S", "a@b.c"}}}}}, {"ConsistentRead", true}}));
  EXPECT_EQ(HeaderOf(get.message, "X-Amz-Security-Token"), "token1");
  // Compares all that comes before the signature's own digits. The scope follows from the fake:
  // AK1 is its first key, and 20231114 is the day of 1'700'000'000 in GMT.
  EXPECT_EQ(HeaderOf(get.message, "Authorization").rfind("AWS4-HMAC-SHA256 Credential=AK1/20231114/eu-west-1/dynamodb/aws4_request, SignedHeaders=content-type;host;x-amz-date;x-amz-security-token;x-amz-target, Signature=", 0), 0u)
      << HeaderOf(get.message, "Authorization");

  // A missing key is an empty item, not an error.
  fake->Answer(200, json::object());
  // Emptied first, or StepUntil would return at once on the item from the first call.
  item.reset();
  client->GetItem("dvktb", {{"email", "none"}}, owner, [&](const CloudStatus& s, const CloudItem& i) {
    EXPECT_TRUE(s.ok());
    item = i;
  });
  StepUntil([&] { return item.has_value(); });
  EXPECT_TRUE(item->empty());

  // No answer is scripted for this put, so the fake's default success serves it; the point is the
  // body that was sent.
  EXPECT_TRUE(Put({{"email", "a@b.c"}, {"Q3", "B"}}, PutCondition::KeyDoesNotExist).ok());
  EXPECT_EQ(fake->Sent_("DynamoDB").back().body,
            (json{{"TableName", "dvktb"},
                  {"Item", {{"email", {{"S", "a@b.c"}}}, {"Q3", {{"S", "B"}}}}},
                  {"ConditionExpression", "attribute_not_exists(#k)"},
                  {"ExpressionAttributeNames", {{"#k", "email"}}}}));

  EXPECT_EQ(sink.Of("request").back(), R"({"ev":"request","kind":"cloud","target":"PutItem dvktb","ok":true})");
  EXPECT_EQ(fake->Sent_("AWSCognito").size(), 2u) << "the credentials serve every request until they near their end";
}

TEST_F(CloudClientTest, ScansFollowTheContinuationUpToThePageLimit) {
  // A page with more to come repeats its own key as LastEvaluatedKey; the last page leaves the
  // field out, which is how the client knows that it is done.
  auto page = [](const std::string& email, bool more) {
    json p = {{"Items", {{{"email", {{"S", email}}}, {"role", {{"S", "Doctor"}}}}}}};
    if (more) p["LastEvaluatedKey"] = {{"email", {{"S", email}}}};
    return p;
  };
  struct Case {
    int maxPages;
    size_t items;
    bool complete;
  };
  // Five pages allowed: a, b and c are read and nothing is left. Two allowed: the scan ends after
  // b, whose answer still announced more, so complete is false.
  for (auto c : {Case{5, 3, true}, Case{2, 2, false}}) {
    fake->Answer(200, page("a", true));
    fake->Answer(200, page("b", true));
    fake->Answer(200, page("c", false));
    // Requests pile up over the cases, so this is also the index of the first request of this
    // case.
    size_t before = fake->TableCalls();
    std::optional<CloudScanResult> got;
    client->Scan("users2", {"role", "score"}, c.maxPages, owner, [&](const CloudStatus& s, const CloudScanResult& r) {
      EXPECT_TRUE(s.ok());
      got = r;
    });
    StepUntil([&] { return got.has_value(); });
    EXPECT_EQ(got->items.size(), c.items);
    EXPECT_EQ(got->complete, c.complete);
    auto sent = fake->Sent_("DynamoDB");
    // The whole body is compared, which also shows that the first page is asked for without a
    // start key.
    EXPECT_EQ(sent[before].body,
              (json{{"TableName", "users2"},
                    {"ProjectionExpression", "#a0,#a1"},
                    {"ExpressionAttributeNames", {{"#a0", "role"}, {"#a1", "score"}}}}));
    EXPECT_EQ(sent[before + 1].body["ExclusiveStartKey"], (json{{"email", {{"S", "a"}}}}));
    if (!c.complete) {
      // The third page stays scripted: take it away for the next case.
      fake->Answer(200, json::object());
      Put({{"email", "x"}});
    }
  }
}

TEST_F(CloudClientTest, ErrorsAreMappedAndOnlyPassingFaultsAreRetried) {
  struct Case {
    int status;
    const char* type;  // null: the connection breaks
    CloudErrorKind kind;
    // How many table calls one put makes before its error reaches the caller: 1 for a refusal, 3
    // where the client tries again.
    size_t sends;
  };
  // The 503 has an empty type, so the status has to decide its kind.
  const Case cases[] = {
      {400, "com.amazonaws.dynamodb.v20120810#ConditionalCheckFailedException", CloudErrorKind::ConditionFailed, 1},
      {400, "com.amazonaws.dynamodb.v20120810#ResourceNotFoundException", CloudErrorKind::NotFound, 1},
      {400, "com.amazon.coral.validate#ValidationException", CloudErrorKind::Validation, 1},
      {400, "com.amazon.coral.service#AccessDeniedException", CloudErrorKind::AccessDenied, 1},
      {400, "com.amazonaws.dynamodb.v20120810#ProvisionedThroughputExceededException", CloudErrorKind::Throttled, 3},
      {400, "com.amazon.coral.availability#ThrottlingException", CloudErrorKind::Throttled, 3},
      {500, "com.amazonaws.dynamodb.v20120810#InternalServerError", CloudErrorKind::ServerError, 3},
      {503, "", CloudErrorKind::ServerError, 3},
      {0, nullptr, CloudErrorKind::Network, 3},
  };
  for (auto& c : cases) {
    // Both the check and the draining loop count from here. After a refusal that took 1 of the 3
    // answers, two more puts use up the other 2, and the next case starts with an empty script.
    size_t before = fake->TableCalls();
    for (int i = 0; i < 3; ++i) {
      if (!c.type) fake->Cut();
      else fake->Answer(c.status, {{"__type", c.type}, {"message", "scripted"}});
    }
    CloudStatus s = Put({{"email", "a"}});
    EXPECT_EQ(s.kind, c.kind) << (c.type ? c.type : "cut") << ": " << s.Describe();
    EXPECT_EQ(fake->TableCalls() - before, c.sends) << (c.type ? c.type : "cut");
    // What was not used stays scripted: a success drains it.
    while (fake->TableCalls() - before < 3) Put({{"email", "a"}});
  }
}

TEST_F(CloudClientTest, RetriesWaitOnTheRuntimesClockWithGrowingCeilings) {
  // Two refusals; the third attempt finds the script empty and gets the default success.
  for (int i = 0; i < 2; ++i) fake->Answer(400, {{"__type", "x#ThrottlingException"}});
  std::optional<CloudStatus> got;
  // Called directly and not through Put, which would step past the moments that this test has to
  // look at.
  client->PutItem("dvktb", {{"email", "a"}}, PutCondition::None, "email", owner, [&](const CloudStatus& s) { got = s; });

  // The same seed draws the same delays.
  cloud::RetryPolicy expected(cloud::RetryOptions{.baseSeconds = 0.5, .seed = 7});
  std::vector<double> delays(2);
  ASSERT_TRUE(expected.TakeRetry(1, CloudErrorKind::Throttled, delays[0]));
  ASSERT_TRUE(expected.TakeRetry(2, CloudErrorKind::Throttled, delays[1]));
  EXPECT_LE(delays[0], 0.5);
  EXPECT_LE(delays[1], 1.0);

  for (size_t attempt = 1; attempt <= 2; ++attempt) {
    // The trace event marks the frame in which the failure was handled, so the delay is measured
    // from the runtime's time at that point.
    StepUntil([&] { return sink.Of("cloud-retry").size() == attempt; });
    double failedAt = rt.time();
    // Stops when the next thirtieth of a second would reach the due time. With a failure at 2.0
    // and a delay of 0.3, it steps while the time is below about 2.267, and no further request may
    // be sent in that span.
    while (rt.time() + 1.0 / 30 < failedAt + delays[attempt - 1]) {
      EXPECT_EQ(fake->TableCalls(), attempt) << "no retry before its time";
      rt.Step();
    }
    StepUntil([&] { return fake->TableCalls() == attempt + 1; });
  }
  StepUntil([&] { return got.has_value(); });
  EXPECT_TRUE(got->ok());
  auto retries = sink.Of("cloud-retry");
  ASSERT_EQ(retries.size(), 2u);
  // The event carries the number of the attempt to come, so the first retry is attempt 2.
  EXPECT_NE(retries[0].find(R"("attempt":2)"), std::string::npos) << retries[0];
  EXPECT_NE(retries[1].find(R"("attempt":3)"), std::string::npos) << retries[1];
}

TEST_F(CloudClientTest, TheRetryQuotaEndsRetriesUntilSuccessesGiveTokensBack) {
  // The policy is tested alone here, with no client or clock, since it only decides and hands back
  // a delay.
  cloud::RetryPolicy p(cloud::RetryOptions{.seed = 1});
  double d = 0;
  int retries = 0;
  while (p.TakeRetry(1, CloudErrorKind::ServerError, d)) ++retries;
  EXPECT_EQ(retries, 100) << "500 tokens at 5 a retry";
  // All kinds draw on the same tokens, so server errors that used them up also stop the retry of a
  // throttled call.
  EXPECT_FALSE(p.TakeRetry(1, CloudErrorKind::Throttled, d));
  p.OnSuccess();
  EXPECT_FALSE(p.TakeRetry(1, CloudErrorKind::Throttled, d)) << "one token back is not a retry's worth";
  // With the one from before this makes 5 tokens, just the price of a retry. The refused tries in
  // between took nothing, or this one would fail too.
  for (int i = 0; i < 4; ++i) p.OnSuccess();
  EXPECT_TRUE(p.TakeRetry(1, CloudErrorKind::Throttled, d));
  // The last retry left 0, so nine successes give 9, one short of a time-out's price; the tenth,
  // below, makes it enough.
  for (int i = 0; i < 9; ++i) p.OnSuccess();
  EXPECT_FALSE(p.TakeRetry(1, CloudErrorKind::Timeout, d)) << "a time-out costs 10";
  p.OnSuccess();
  EXPECT_TRUE(p.TakeRetry(1, CloudErrorKind::Timeout, d));
  EXPECT_FALSE(p.TakeRetry(3, CloudErrorKind::Throttled, d)) << "three attempts at most";

  // With a base of 8, two doublings would give 32, so the third ceiling shows the cap and not the
  // growth.
  cloud::RetryPolicy capped(cloud::RetryOptions{.baseSeconds = 8, .seed = 1});
  EXPECT_EQ(capped.Ceiling(1), 8);
  EXPECT_EQ(capped.Ceiling(3), 20) << "capped at 20 s";
}

TEST_F(CloudClientTest, CredentialsAreRenewedBeforeTheyExpireAndWhenTheServiceSaysSo) {
  EXPECT_TRUE(Put({{"email", "a"}}).ok());
  // 3600 - 3000 leaves 600 seconds, more than the margin of 300.
  fake->wall += 3000;  // 10 minutes before the end of the hour: still good
  EXPECT_TRUE(Put({{"email", "a"}}).ok());
  EXPECT_EQ(fake->Sent_("AWSCognitoIdentityService.GetCredentialsForIdentity").size(), 1u);
  // 3400 seconds have now passed and 200 are left, which is inside the margin, so the next put
  // fetches credentials before it is sent.
  fake->wall += 400;  // within 5 minutes of the end
  EXPECT_TRUE(Put({{"email", "a"}}).ok());
  EXPECT_EQ(fake->Sent_("AWSCognitoIdentityService.GetCredentialsForIdentity").size(), 2u);
  EXPECT_EQ(HeaderOf(fake->Sent_("DynamoDB").back().message, "X-Amz-Security-Token"), "token2");

  // The clock has not moved since the last renewal, so by time alone the credentials are still
  // good; the service's word has to be enough.
  fake->Answer(400, {{"__type", "com.amazon.coral.service#ExpiredTokenException"}, {"message", "expired"}});
  EXPECT_TRUE(Put({{"email", "a"}}).ok()) << "new credentials and the request once more";
  EXPECT_EQ(fake->Sent_("AWSCognitoIdentityService.GetCredentialsForIdentity").size(), 3u);
  EXPECT_EQ(fake->Sent_("AWSCognitoIdentityService.GetId").size(), 1u) << "the same identity";

  // A later run on the same data folder keeps the identity.
  client = Make();
  // The new client has no credentials in memory. It asks for some, but with the identity it finds
  // in the file, so the count of GetId stays at 1.
  EXPECT_TRUE(Put({{"email", "a"}}).ok());
  EXPECT_EQ(fake->Sent_("AWSCognitoIdentityService.GetId").size(), 1u);
  EXPECT_EQ(fake->Sent_("AWSCognitoIdentityService.GetCredentialsForIdentity").back().body["IdentityId"], "local:id-1");
  // "secret" and "token" are parts of the values that the fake hands out, so finding either would
  // mean that credentials were written to the file.
  std::string kept = testutil::ReadFile(dir / "data/cloud_identity.json");
  EXPECT_EQ(kept.find("secret"), std::string::npos) << "no credential is kept on disk";
  EXPECT_EQ(kept.find("token"), std::string::npos);
}

TEST_F(CloudClientTest, SigningFollowsTheServersClock) {
  // The client can learn the difference from the dates on the identity answers, which come before
  // the first table call is signed.
  fake->serverOffset = 7200;  // the device is two hours behind
  EXPECT_TRUE(Put({{"email", "a"}}).ok());
  auto put = fake->Sent_("DynamoDB").back();
  // 1'700'000'000 + 7200 falls on the next day, so the signed time is 20231115T001320Z and not the
  // device's 20231114T221320Z.
  EXPECT_EQ(HeaderOf(put.message, "X-Amz-Date"), cloud::AmzDate(fake->wall + 7200));

  // A service that refuses the time: corrected from its answer and sent once more.
  client = Make();
  fake->serverOffset = 0;
  size_t before = fake->TableCalls();
  fake->Answer(400, {{"__type", "com.amazon.coral.service#InvalidSignatureException"},
                     {"message", "Signature expired: 20231114T000000Z is now earlier than ..."}});
  EXPECT_TRUE(Put({{"email", "a"}}).ok());
  // The refused send and the one after it, which meets the default success.
  EXPECT_EQ(fake->TableCalls() - before, 2u);
}

TEST_F(CloudClientTest, AnAnswerForAnOwnerThatIsGoneIsDropped) {
  bool called = false;
  {
    // The only reference to this owner ends with the block, before any frame has been stepped to
    // deliver an answer.
    auto gone = std::make_shared<int>(0);
    client->PutItem("dvktb", {{"email", "a"}}, PutCondition::None, "email", gone, [&](const CloudStatus&) { called = true; });
  }
  // A dropped answer still leaves its request event, which gives the test something to wait for
  // when the callback must not run.
  StepUntil([&] { return sink.Of("request").size() == 1; });
  EXPECT_FALSE(called);
  // A request whose answer is dropped must still be counted as finished, or the runtime would go
  // on seeing work in flight.
  EXPECT_EQ(rt.realWorkInFlight(), 0);
}

// Table calls wait here while it is held, so that a request can be in flight when its runtime ends.
class Gate {
 public:
  void Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void Open() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Counts itself and wakes the others before it waits, so that AwaitSomeoneWaiting can see it.
  // The wait gives up the mutex, which lets Open in; when the gate is not held, the call goes
  // straight through.
  void Pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    --waiting_;
  }
  // False means that nobody came to the gate within 20 seconds, so a test fails instead of
  // hanging.
  bool AwaitSomeoneWaiting() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return waiting_ > 0; });
  }

 private:
  std::mutex mutex_;
  // Serves two different conditions, the gate opening and someone arriving, so each change wakes
  // all waiters and each checks its own.
  std::condition_variable changed_;
  bool held_ = false;
  int waiting_ = 0;
};

// A client outlives the runtimes it serves one after another (tests, the app's commands).
class CloudClientAcrossRuntimesTest : public ::testing::Test {
 protected:
  ~CloudClientAcrossRuntimesTest() override {
    // Opened first, because a request still held in Pass could not return to the client that is
    // about to end.
    gate->Open();
    client.reset();
    rt.reset();
  }
  void Open() {
    rt = std::make_unique<Runtime>();
    // The same sink serves each runtime in turn, so its events add up over a whole test.
    rt->SetTraceSink(&sink);
  }
  std::unique_ptr<CloudTables> Make() {
    auto o = FakeOptions(fake, dir);
    o.transport = [fake = fake, gate = gate](const std::string& e, const cloud::HttpMessage& m) {
      // Only table calls stop here, and before they reach the fake: a held request is not yet
      // recorded and has not taken a scripted answer.
      if (HeaderOf(m, "X-Amz-Target").rfind("DynamoDB", 0) == 0) gate->Pass();
      return (*fake)(e, m);
    };
    return MakeDynamoCloudTables(o);
  }
  CloudStatus Put() {
    std::optional<CloudStatus> got;
    client->PutItem("dvktb", {{"email", "a"}}, PutCondition::None, "email", owner,
                    [&](const CloudStatus& s) { got = s; });
    StepUntil(*rt, [&] { return got.has_value(); });
    return got.value_or(CloudStatus{});
  }

  testutil::RecordingSink sink;
  testutil::TempDir dir;
  std::shared_ptr<FakeServices> fake = std::make_shared<FakeServices>();
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::shared_ptr<int> owner = std::make_shared<int>(0);
  std::unique_ptr<Runtime> rt;  // on the heap, as the app's: a freed one is not the next one
  std::unique_ptr<CloudTables> client = Make();
};

TEST_F(CloudClientAcrossRuntimesTest, RetriesAreReleasedInEachRuntimeAndOnlyTheClientsHookGoes) {
  Open();
  // The refusal makes the client wait for a retry, so it has to follow this runtime's clock and
  // not just send a request.
  fake->Answer(400, kThrottled);
  EXPECT_TRUE(Put().ok());
  rt.reset();

  Open();
  int ticks = 0;
  // Added before the client first uses this runtime. A client that still went by its hook's number
  // from the former runtime would remove this one when it ends.
  rt->AddPhaseHook(Phase::Input, [&] { ++ticks; });  // another kind's, numbered as the client's was
  fake->Answer(400, kThrottled);
  EXPECT_TRUE(Put().ok()) << "the retry waits on this runtime's clock";
  // One retry in each of the two runtimes.
  EXPECT_EQ(sink.Of("cloud-retry").size(), 2u);
  EXPECT_EQ(rt->realWorkInFlight(), 0);
  client.reset();
  int before = ticks;
  rt->RunFrames(2);
  // The client is gone by now, so a tick for each of the two frames shows that its end took away
  // no hook but its own.
  EXPECT_EQ(ticks, before + 2) << "the other kind's hook stays";
}

// The runtime a request was made in ends first: its answer is dropped, the client serves the
// next runtime, and ending the client touches neither.
TEST_F(CloudClientAcrossRuntimesTest, ARuntimeThatEndsBeforeItsRequestIsLeftAlone) {
  // The two states in which a runtime can end under a request: the failure was handled and the
  // retry is pending, or the answer has not come yet.
  enum Shape { WaitingForARetry, InFlight };
  for (Shape shape : {WaitingForARetry, InFlight}) {
    client = Make();
    Open();
    bool answered = false;
    if (shape == WaitingForARetry)
      fake->Answer(400, kThrottled);
    else
      gate->Hold();
    // The sink keeps the events of earlier rounds, so the wait below looks for one more than this.
    size_t retries = sink.Of("cloud-retry").size();
    client->PutItem("dvktb", {{"email", "a"}}, PutCondition::None, "email", owner,
                    [&](const CloudStatus&) { answered = true; });
    if (shape == WaitingForARetry)
      StepUntil(*rt, [&] { return sink.Of("cloud-retry").size() == retries + 1; });
    else
      ASSERT_TRUE(gate->AwaitSomeoneWaiting());
    // The runtime goes while the request is unfinished. The gate opens only afterwards, so a held
    // request gets its answer when its runtime no longer exists.
    rt.reset();
    gate->Open();

    Open();
    // A put that succeeds here shows that the client has let go of the former runtime and works
    // with the new one.
    EXPECT_TRUE(Put().ok()) << shape;
    EXPECT_FALSE(answered) << shape;
    EXPECT_EQ(rt->realWorkInFlight(), 0) << shape;
    // The reverse of the usual order: the client ends after its runtime, so its own clean-up must
    // not reach for it.
    rt.reset();
    client.reset();
  }
}

}  // namespace
