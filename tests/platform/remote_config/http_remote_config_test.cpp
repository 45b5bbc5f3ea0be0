// The HTTP remote configuration against a loopback server started by each test.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/engine.h"
#include "platform/remote_config.h"
#include "tests/platform/local_store/recording_sink.h"
#include "tests/platform/local_store/temp_dir.h"

using namespace engine;

namespace {

// Serves /config.json with a body and status that a test changes, or holds the request open.
class ConfigServer {
 public:
  // The handler runs on httplib's own thread while the test changes the answer from the main
  // thread, so the body, status and hang flag are read under mutex_.
  ConfigServer() {
    server_.Get("/config.json", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      // Waiting gives the mutex up, so Answer and Hang still get in while a request is held. The
      // status and body are read after the wait, so a held request gets whatever answer is set by
      // the time it is released.
      released_.wait(lock, [this] { return !hang_; });
      res.status = status_;
      res.set_content(body_, "application/json");
    });
    // Binding happens before the thread starts, so port_ is already fixed when a test asks for the
    // address. The system picks a free port, which keeps parallel test runs apart.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The thread serves until Stop. The loop below holds the constructor back until the server is
    // listening, so a test can neither ask nor stop it too early.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  // The thread must be joined before the members go: the handler uses them through this, and
  // destroying a joinable std::thread ends the process.
  ~ConfigServer() { Stop(); }
  void Answer(std::string body, int status = 200) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
    status_ = status;
  }
  void Hang(bool on) {
    {
      std::lock_guard lock(mutex_);
      hang_ = on;
    }
    // Notified after the lock is released, so the woken handler can take the mutex at once.
    released_.notify_all();
  }
  // The order matters: a handler still held in its wait would never return, and join would wait
  // for it forever, so the hold is lifted first. After the join the thread is no longer joinable,
  // which makes a second call, such as the destructor's after a test's own, do nothing.
  void Stop() {
    if (!thread_.joinable()) return;
    Hang(false);
    server_.stop();
    thread_.join();
  }
  // Still usable after Stop: port_ keeps its value, so the address then names a port where this
  // server no longer listens.
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/config.json"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_;
  bool hang_ = false;
  std::string body_ = "{}";
  int status_ = 200;
};

// Base of the HTTP tests. Services are locals of the test bodies, so they end before the runtime,
// the folder and the server held here, unless a test ends the runtime itself.
class HttpRemoteConfigTest : public ::testing::Test {
 protected:
  HttpRemoteConfigTest() { rt->SetTraceSink(&sink); }

  // Builds a service whose one default is "0", a value the server never sends, so reading "0"
  // shows that the defaults answered. An empty kept path means no kept answer. The 4096 byte limit
  // is small enough for a test to exceed with a short string.
  std::unique_ptr<RemoteConfig> Make(std::string address, std::string kept = "", std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    HttpRemoteConfigOptions o;
    o.address = std::move(address);
    o.keptPath = std::move(kept);
    o.timeout = timeout;
    o.maxDocumentBytes = 4096;
    auto rc = MakeHttpRemoteConfig(o);
    rc->SetDefaults({{"android_version", "0"}});
    return rc;
  }

  // Steps frames until the fetch completes (the answer arrives from another thread).
  ConfigResponse FetchAndWait(RemoteConfig& rc) {
    std::optional<ConfigResponse> got;
    auto mainThread = std::this_thread::get_id();
    bool onMainThread = false;
    // The listener writes to locals of this method, so it has to be removed before the method
    // returns. It also notes the thread it runs on, since listeners are expected on the thread
    // that steps the frames.
    int id = rc.AddFetchCompletedListener([&](const ConfigResponse& r) {
      got = r;
      onMainThread = std::this_thread::get_id() == mainThread;
    });
    rc.Fetch();
    // No frame has run since Fetch, so the answer cannot have been delivered yet and the fetch
    // must still count as work in flight.
    EXPECT_EQ(rt->realWorkInFlight(), 1);
    // Longer than the default time-out of 10 s, so a stuck request is reported through the
    // service's own error before this loop gives up.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!got && std::chrono::steady_clock::now() < deadline) {
      // The answer is handed over while a frame is stepped; the yield lets the request and server
      // threads run in between.
      rt->Step();
      std::this_thread::yield();
    }
    rc.RemoveFetchCompletedListener(id);
    EXPECT_TRUE(got.has_value()) << "no fetch-completed event";
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(rt->realWorkInFlight(), 0);
    // Without an event the checks above have already failed the test; an empty response is
    // returned instead of reading an empty optional.
    return got.value_or(ConfigResponse{});
  }

  std::unique_ptr<Runtime> rt = std::make_unique<Runtime>();  // on the heap: a test may end it first
  testutil::RecordingSink sink;
  testutil::TempDir dir;
  // The data folder is not created here, so a service that keeps an answer has to make it.
  std::string kept = dir / "data/remote_config.json";
  ConfigServer server;
};

TEST_F(HttpRemoteConfigTest, AFreshAnswerIsRemoteAndKept) {
  // Covers text, a number and a boolean: 7 is read back as "7" and true as "true".
  server.Answer(R"({"android_version": "1.3", "android_appurl": "https://example.org/app", "build": 7, "beta": true})");
  auto rc = Make(server.address(), kept);
  EXPECT_EQ(rc->GetString("android_version"), "0") << "the defaults before any fetch";
  auto r = FetchAndWait(*rc);
  EXPECT_EQ(r.requestOrigin, ConfigOrigin::Remote);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(rc->origin(), ConfigOrigin::Remote);
  EXPECT_EQ(rc->GetString("android_version"), "1.3");
  EXPECT_EQ(rc->GetString("android_appurl"), "https://example.org/app");
  EXPECT_EQ(rc->GetString("build"), "7");
  EXPECT_EQ(rc->GetString("beta"), "true");
  EXPECT_FALSE(rc->HasKey("missing"));
  EXPECT_EQ(rc->GetString("missing", "fallback"), "fallback");

  ConfigValues onDisk;
  std::string error;
  // The kept file is compared by its parsed settings, so its spacing and key order do not matter.
  ASSERT_TRUE(ParseConfigDocument(testutil::ReadFile(kept), onDisk, error)) << error;
  EXPECT_EQ(onDisk.at("android_version"), "1.3");
  EXPECT_EQ(onDisk.size(), 4u);
  for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(kept).parent_path()))
    EXPECT_EQ(e.path().filename(), "remote_config.json") << "no temporary file is left";

  EXPECT_EQ(sink.Of("request"), std::vector<std::string>{R"({"ev":"request","kind":"remote-config","target":")" +
                                                         server.address() + R"(","ok":true,"detail":"remote"})"});
}

// Runs the bad answers twice, with and without a kept file. With it the fetch reports Cached and
// "1.2", without it Default and "0", and the error text names the cause both times.
TEST_F(HttpRemoteConfigTest, FailedFetchesAnswerFromTheKeptAnswerOrFromTheDefaults) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* error;  // part of the reported error
  };
  // Two bodies are valid JSON so that one cause alone can refuse them: the 503 answer, whose "9"
  // must not appear anywhere, and the long one, which has 7 + 5000 + 2 = 5009 bytes against the
  // limit of 4096.
  const std::vector<Case> cases = {
      {"not JSON", "android_version=1.3", 200, "not JSON"},
      {"cut short", R"({"android_version": "1.)", 200, "not JSON"},
      {"an array", R"(["1.3"])", 200, "not an object"},
      {"an empty body", "", 200, "not JSON"},
      {"an error status", R"({"android_version": "9"})", 503, "HTTP 503"},
      {"too large", "{\"a\": \"" + std::string(5000, 'x') + "\"}", 200, "larger than 4096 bytes"},
  };
  // An earlier run kept an answer.
  server.Answer(R"({"android_version": "1.2"})");
  // The unnamed service lives until the end of this statement, which is after FetchAndWait has
  // returned, so the file is written before it is read below.
  FetchAndWait(*Make(server.address(), kept));
  std::string keptBefore = testutil::ReadFile(kept);

  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Answer(c.body, c.status);
    for (bool withKept : {true, false}) {
      SCOPED_TRACE(withKept ? "with a kept answer" : "without");
      // Lines of earlier rounds are dropped, so the count of one below belongs to this fetch.
      sink.lines.clear();
      // A new service for each round: the cached "1.2" can come from the file but not from the
      // memory of an earlier fetch.
      auto rc = Make(server.address(), withKept ? kept : "");
      auto r = FetchAndWait(*rc);
      EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
      if (withKept) {
        EXPECT_EQ(r.requestOrigin, ConfigOrigin::Cached);
        EXPECT_EQ(rc->GetString("android_version"), "1.2");
      } else {
        EXPECT_EQ(r.requestOrigin, ConfigOrigin::Default);
        EXPECT_EQ(rc->GetString("android_version"), "0");
      }
      auto lines = sink.Of("request");
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(std::string(R"("ok":false,"detail":")") + (withKept ? "cached" : "default")),
                std::string::npos)
          << lines[0];
    }
  }
  EXPECT_EQ(testutil::ReadFile(kept), keptBefore) << "a failed fetch never replaces the kept answer";

  // A setting of another type is no failure of the document: the others count, it is absent.
  for (const char* body : {R"({"android_version": {"v": "1.3"}, "android_appurl": "http://a/"})",
                           R"({"android_version": null, "android_appurl": "http://a/"})"}) {
    SCOPED_TRACE(body);
    server.Answer(body);
    // No kept path, so "0" for the mistyped setting can come from the defaults alone.
    auto rc = Make(server.address(), "");
    auto r = FetchAndWait(*rc);
    EXPECT_EQ(r.requestOrigin, ConfigOrigin::Remote) << r.error;
    EXPECT_EQ(rc->GetString("android_appurl"), "http://a/");
    EXPECT_EQ(rc->GetString("android_version"), "0");
  }
}

TEST_F(HttpRemoteConfigTest, AServerThatIsGoneAnswersFromTheKeptAnswerOfAnEarlierRun) {
  server.Answer(R"({"android_version": "2.0"})");
  FetchAndWait(*Make(server.address(), kept));
  // From here the port refuses connections, so the second service depends on the file the first
  // one left.
  server.Stop();
  auto later = Make(server.address(), kept);
  auto r = FetchAndWait(*later);
  EXPECT_EQ(r.requestOrigin, ConfigOrigin::Cached);
  EXPECT_NE(r.error.find("cannot connect"), std::string::npos) << r.error;
  EXPECT_EQ(later->GetString("android_version"), "2.0");

  // A path where no answer was kept: the same failed connection now ends at the defaults.
  auto fresh = Make(server.address(), dir / "other/remote_config.json");
  EXPECT_EQ(FetchAndWait(*fresh).requestOrigin, ConfigOrigin::Default);
  EXPECT_EQ(fresh->GetString("android_version"), "0");
}

TEST_F(HttpRemoteConfigTest, AnUnreadableKeptAnswerCountsAsNone) {
  // With the server gone the fetch fails and has to turn to the kept file, which holds JSON that
  // breaks off after a key.
  server.Stop();
  std::filesystem::create_directories(std::filesystem::path(kept).parent_path());
  testutil::WriteFile(kept, "{\"android_version\": ");
  auto rc = Make(server.address(), kept);
  auto r = FetchAndWait(*rc);
  EXPECT_EQ(r.requestOrigin, ConfigOrigin::Default);
  EXPECT_NE(r.error.find("the kept answer"), std::string::npos) << r.error;
}

TEST_F(HttpRemoteConfigTest, AServerThatNeverAnswersTimesOut) {
  server.Hang(true);
  // 200 ms is what the error reports as "0.2 s"; the held request would otherwise last until the
  // 10 s default.
  auto rc = Make(server.address(), kept, std::chrono::milliseconds(200));
  auto r = FetchAndWait(*rc);
  EXPECT_EQ(r.requestOrigin, ConfigOrigin::Default);
  EXPECT_NE(r.error.find("within 0.2 s"), std::string::npos) << r.error;
  // The hold is lifted before the second fetch, which would otherwise time out as well.
  server.Hang(false);
  server.Answer(R"({"android_version": "1.0"})");
  EXPECT_EQ(FetchAndWait(*rc).requestOrigin, ConfigOrigin::Remote) << "the service still works after a time-out";
}

TEST_F(HttpRemoteConfigTest, AddressesThatAreNotHttpFailWithoutARequest) {
  // Another scheme, no scheme, and no host. The failure still arrives as a completed fetch between
  // frames, so callers need no separate path for a bad address.
  for (const char* address : {"ftp://127.0.0.1/config.json", "127.0.0.1:8080/config.json", "http:///config.json"}) {
    SCOPED_TRACE(address);
    auto rc = Make(address);
    auto r = FetchAndWait(*rc);
    EXPECT_EQ(r.requestOrigin, ConfigOrigin::Default);
    EXPECT_NE(r.error.find("address"), std::string::npos) << r.error;
  }
}

TEST_F(HttpRemoteConfigTest, DestroyingTheServiceEndsItsRequestsAndDropsTheirAnswers) {
  server.Hang(true);
  auto rc = Make(server.address());
  int heard = 0;
  rc->AddFetchCompletedListener([&](const ConfigResponse&) { ++heard; });
  rc->Fetch();
  rc.reset();  // waits for the request thread, which the service stops at once
  // Gives an answer that was already queued for the main thread the chance to arrive, which would
  // raise heard.
  rt->RunFrames(3);
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(rt->realWorkInFlight(), 0);
}

}  // namespace

namespace {

// The runtime that started a fetch ends before the fetch does: ending the service then stops the
// request, whose answer goes to no freed runtime and not to the next one.
TEST_F(HttpRemoteConfigTest, ARuntimeThatEndsBeforeItsFetchIsLeftAlone) {
  server.Hang(true);
  auto rc = Make(server.address(), kept);
  int heard = 0;
  rc->AddFetchCompletedListener([&](const ConfigResponse&) { ++heard; });
  rc->Fetch();
  // The request is still held by the server, so the runtime goes first and the service is left
  // with a fetch whose runtime no longer exists.
  rt.reset();
  rt = std::make_unique<Runtime>();
  rc.reset();
  rt->RunFrames(3);
  EXPECT_EQ(heard, 0);
  // The new runtime never counted this fetch, so its end must not change the count here either,
  // for instance to -1.
  EXPECT_EQ(rt->realWorkInFlight(), 0);
}

}  // namespace
