// The scripted remote configuration used by tests and the headless runner, and the installed
// service.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/remote_config.h"
#include "tests/platform/local_store/recording_sink.h"

using namespace engine;

namespace {

// The runtime is declared before the service, so it exists first and is destroyed after it.
class ScriptedRemoteConfigTest : public ::testing::Test {
 protected:
  ScriptedRemoteConfigTest() {
    rt.SetTraceSink(&sink);
    // Stays registered for the whole test, so heard gains one origin per completed fetch.
    rc.AddFetchCompletedListener([this](const ConfigResponse& r) { heard.push_back(r.requestOrigin); });
  }
  // Runs one fetch over exactly one frame and checks both sides: nothing is heard before the step,
  // one answer after it. If nothing was ever heard it returns Default, since back() on an empty
  // vector is undefined.
  ConfigOrigin FetchOnce() {
    size_t before = heard.size();
    rc.Fetch();
    EXPECT_EQ(heard.size(), before) << "answers arrive between frames, never inside Fetch";
    rt.Step();
    EXPECT_EQ(heard.size(), before + 1);
    return heard.empty() ? ConfigOrigin::Default : heard.back();
  }
  Runtime rt;
  testutil::RecordingSink sink;
  ScriptedRemoteConfig rc{"http://127.0.0.1:8080/remote_config.json"};
  std::vector<ConfigOrigin> heard;
};

TEST_F(ScriptedRemoteConfigTest, AnswersTheGivenDocumentAtTheNextFrame) {
  // An answer given as text goes through the document parser; ready values or no answer at all can
  // be given too, as the failure test below does.
  rc.SetAnswer(std::string(R"({"android_version": "1.3", "android_appurl": "https://example.org"})"));
  EXPECT_EQ(FetchOnce(), ConfigOrigin::Remote);
  EXPECT_TRUE(rc.HasKey("android_appurl"));
  EXPECT_EQ(rc.GetString("android_version"), "1.3");
  EXPECT_EQ(sink.Of("request"), std::vector<std::string>{
                                    R"({"ev":"request","kind":"remote-config","target":"http://127.0.0.1:8080/remote_config.json","ok":true,"detail":"remote"})"});
}

TEST_F(ScriptedRemoteConfigTest, ASettingReadWithTheWrongTypeCountsAsAbsentAndIsReportedOnce) {
  std::vector<std::string> errors;
  // Collects error lines and ignores ordinary log lines, so the count below is about reports of
  // wrong types.
  rt.SetLogOutput([&](std::string_view m, bool error) {
    if (error) errors.emplace_back(m);
  });
  rc.SetDefaults({{"android_version", "1.0"}});
  rc.SetAnswer(std::string(R"({"android_version": {"v": "9"}, "android_appurl": "https://example.org", "x": null})"));
  EXPECT_EQ(FetchOnce(), ConfigOrigin::Remote) << "the rest of the document counts";
  EXPECT_EQ(rc.GetString("android_appurl"), "https://example.org");
  EXPECT_EQ(rc.GetString("android_version"), "1.0");
  // Read a second time on purpose: the default comes back again but no second error is logged. The
  // null setting "x" is never read and so never reported.
  EXPECT_EQ(rc.GetString("android_version"), "1.0");
  ASSERT_EQ(errors.size(), 1u) << "reported once, and only for a key that is read";
  EXPECT_NE(errors[0].find("\"android_version\" is object"), std::string::npos) << errors[0];
}

TEST_F(ScriptedRemoteConfigTest, FailuresAnswerFromTheLastFreshAnswerOrTheDefaults) {
  rc.SetDefaults({{"android_version", "1.0"}});
  EXPECT_EQ(FetchOnce(), ConfigOrigin::Default) << "cannot be reached by default";
  EXPECT_EQ(rc.GetString("android_version"), "1.0");

  rc.SetAnswer(ConfigValues{{"android_version", "2.0"}});
  EXPECT_EQ(FetchOnce(), ConfigOrigin::Remote);
  // No answer stands for a server that cannot be reached. The "2.0" of the fetch before then
  // serves as the kept answer.
  rc.SetAnswer(std::nullopt);
  EXPECT_EQ(FetchOnce(), ConfigOrigin::Cached);
  EXPECT_EQ(rc.GetString("android_version"), "2.0");
  rc.SetAnswer(std::string("{not json"));
  EXPECT_EQ(FetchOnce(), ConfigOrigin::Cached) << "a malformed document is a failed fetch";

  // Dropping the kept answer leaves the defaults as the last resort, even though an earlier fetch
  // in this test succeeded.
  rc.SetKept(std::nullopt);
  EXPECT_EQ(FetchOnce(), ConfigOrigin::Default);
  rc.SetKept(ConfigValues{{"android_version", "1.5"}});  // kept by an earlier run
  EXPECT_EQ(FetchOnce(), ConfigOrigin::Cached);
  EXPECT_EQ(rc.GetString("android_version"), "1.5");

  auto lines = sink.Of("request");
  // Six fetches, six lines, failed ones included. Index 3 is the fourth fetch, the one with the
  // malformed document.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[3].find(R"("ok":false,"detail":"cached","error":"the document is not JSON")"), std::string::npos)
      << lines[3];
  EXPECT_EQ(rc.fetchesStarted(), 6);
  EXPECT_EQ(rc.fetchesCompleted(), 6);
}

TEST_F(ScriptedRemoteConfigTest, ListenersMayRemoveThemselvesWhileTheyAreTold) {
  int once = 0, id = 0;
  // id is captured by reference because it gets its value after the lambda is made; it is set by
  // the time a fetch completes. The fixture's own listener still hears both fetches, so the
  // removal skips nobody.
  id = rc.AddFetchCompletedListener([&](const ConfigResponse&) {
    ++once;
    rc.RemoveFetchCompletedListener(id);
  });
  FetchOnce();
  FetchOnce();
  EXPECT_EQ(once, 1);
  EXPECT_EQ(heard.size(), 2u);
}

TEST(RemoteConfigInstallTest, OneServiceIsInstalledForTheProcess) {
  EXPECT_FALSE(RemoteConfig::Installed());
  auto scripted = std::make_unique<ScriptedRemoteConfig>();
  // Ownership moves into Install, so the plain pointer is kept for comparing identity.
  auto* raw = scripted.get();
  RemoteConfig::Install(std::move(scripted));
  EXPECT_EQ(&RemoteConfig::Get(), raw);
  // The installed service is shared by the process; installing null removes it, so tests that run
  // later start without one.
  RemoteConfig::Install(nullptr);
  EXPECT_FALSE(RemoteConfig::Installed());
}

TEST(ConfigDocumentTest, ScalarsAreReadAsTextOtherSettingsAreLeftOutAndAnythingElseIsRefused) {
  // The entry "before" is gone after the first parse: success replaces the map instead of adding
  // to it. Of the two "a" keys the later one wins.
  ConfigValues v{{"before", "x"}}, mistyped;
  std::string error;
  ASSERT_TRUE(ParseConfigDocument(R"({"a": "1.3", "b": 2, "c": 1.5, "d": false, "a": "last"})", v, error));
  EXPECT_EQ(v, (ConfigValues{{"a", "last"}, {"b", "2"}, {"c", "1.5"}, {"d", "false"}}));
  // One setting of another type leaves the others in.
  ASSERT_TRUE(ParseConfigDocument(R"({"android_version": "1.3", "ads": {"x": 1}, "note": null, "l": []})", v,
                                  error, &mistyped));
  EXPECT_EQ(v, (ConfigValues{{"android_version", "1.3"}}));
  EXPECT_EQ(mistyped, (ConfigValues{{"ads", "object"}, {"l", "array"}, {"note", "null"}}));
  // Empty text, three valid JSON documents that are no objects, and a string holding the byte FF,
  // which is not valid UTF-8.
  for (const char* bad : {"", "null", "\"1.3\"", "[]", "{\"a\": \"\xff\"}"}) {
    ConfigValues out{{"kept", "y"}};
    EXPECT_FALSE(ParseConfigDocument(bad, out, error)) << bad;
    EXPECT_EQ(out.size(), 1u) << "unchanged on failure";
  }
}

}  // namespace
