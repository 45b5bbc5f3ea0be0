// The take-home cards and the two-video scenario of the demo content as a trainee meets them: the
// ward360 executable opens the scene from its embedded loopback host and plays a session script;
// what happened over time is read back from the run's trace.
#include <nlohmann/json.hpp>

#include "tests/support/demo_content.h"
#include "tests/support/exe_fixture.h"

namespace {

using nlohmann::json;

class DemoSceneRoad : public ExeFixture {
 protected:
  int Play(const std::string& scene, const std::string& setup, const std::string& script) {
    auto host = demo_content::Host();
    if (host.empty()) return -1;
    Write("script.jsonl", setup + "\n" + script);
    int rc = Ward360("run --headless --open-scene " + scene + " --script '" + (dir_ / "script.jsonl").string() +
                     "' --trace '" + (dir_ / "trace.jsonl").string() + "' --data '" + (dir_ / "data").string() +
                     "' --content '" + host.string() + "'");
    trace_.clear();
    std::ifstream in(dir_ / "trace.jsonl");
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) trace_.push_back(json::parse(line));
    return rc;
  }
  // Events of kind ev on path; with key and value, only those where it holds.
  std::vector<json> Events(const std::string& ev, const std::string& path, const char* key = nullptr,
                           const json& value = nullptr) const {
    std::vector<json> out;
    for (auto& e : trace_)
      if (e["ev"] == ev && e.value("path", "") == path && (!key || e.value(key, json()) == value)) out.push_back(e);
    return out;
  }
  // Time of the first such event at or after `after`; -1 when there is none.
  double First(const std::string& ev, const std::string& path, const char* key, const json& value,
               double after = 0) const {
    for (auto& e : Events(ev, path, key, value))
      if (e["t"].get<double>() >= after - 1e-9) return e["t"];
    return -1;
  }
  std::vector<std::string> Texts(const std::string& path) const {
    std::vector<std::string> out;
    for (auto& e : Events("text", path)) out.push_back(e["value"]);
    return out;
  }
  std::vector<json> trace_;
};

constexpr double kFrame = 1.0 / 30 + 1e-6;

TEST_F(DemoSceneRoad, TakeHomeCardsPlayTheIntroductionThenEachCardWithEveryLineAndCaptionsInTheChosenLanguage) {
  struct Case {
    const char* language;
    std::string intro, card0, card1;
  } cases[] = {
      {"English", "Three things to take home from this ward round.", "Wash your hands before and after every patient.",
       "Check the patient's identity before every dose."},
      {"Español", "Tres cosas para llevarse de esta visita.", "Lávese las manos antes y después de cada paciente.",
       "Compruebe la identidad del paciente antes de cada dosis."},
      {"中文", "这次查房的三个要点。", "每位病人前后都要洗手。", "每次给药前核对病人身份。"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_EQ(
        Play("TakeHome",
             std::string(R"({"setup": {"store": {"IS_SUBTITLE_ON": 1, "SAVEDLANGUAGE": ")") + c.language + R"("}}})",
             R"(
{"until": {"active": "/Canvas/TakeHome/Card0/Next"}, "timeout": 15}
# Previous on the first card does nothing.
{"call": "Takehome.Prev_Btn"}
{"wait": 1.5}
{"expect": {"active": "/Canvas/TakeHome/Card0"}}
{"tap": "/Canvas/TakeHome/Card0/Next"}
{"until": {"active": "/Canvas/TakeHome/Card1/Prev"}, "timeout": 10}
{"quit": true}
)"),
        0)
        << Err();
    const std::string card0 = "/Canvas/TakeHome/Card0";
    const double introEnd = First("audio", "/Narrations/Intro", "state", "stop");
    ASSERT_GT(introEnd, 0);
    EXPECT_GT(introEnd, First("audio", "/Narrations/Intro", "state", "play")) << "the introduction first";
    // Card 0 at the first 0.2 s poll after the introduction, opaque 0.5 s later, its narration with it.
    const double shown = First("active", card0, "on", true);
    EXPECT_GT(shown, introEnd - kFrame);
    EXPECT_LE(shown, introEnd + 0.2 + kFrame);
    EXPECT_NEAR(First("alpha", card0, "value", 1.0), shown + 0.5, kFrame);
    EXPECT_NEAR(First("audio", "/Narrations/Card0", "state", "play"), shown, kFrame);
    // Every line, the footer timed at the narration's very end included, and then the button.
    const double narrationEnd = First("audio", "/Narrations/Card0", "state", "stop");
    EXPECT_NEAR(First("active", card0 + "/Title", "on", true, shown), shown + 0.2, kFrame) << "ti 0: the first check";
    EXPECT_NEAR(First("active", card0 + "/Point", "on", true, shown), shown + 1.6, kFrame);
    const double footer = First("active", card0 + "/Footer", "on", true, shown);
    EXPECT_GE(footer, narrationEnd);
    EXPECT_LE(footer, narrationEnd + 0.2 + kFrame);
    EXPECT_NEAR(First("alpha", card0 + "/Footer", "value", 1.0, footer), footer + 1, kFrame);
    EXPECT_EQ(First("active", card0 + "/Next", "on", true, shown), footer);

    // Previous did nothing: card 0 stayed, its narration did not start again.
    EXPECT_EQ(Events("audio", "/Narrations/Card0", "state", "play").size(), 1u);
    const double next = First("audio", "/Narrations/Card1", "state", "play");
    ASSERT_GT(next, footer);
    EXPECT_NEAR(First("active", card0, "on", false, shown), next + 1, kFrame) << "card 0 goes after its 1 s fade";
    EXPECT_NEAR(First("alpha", "/Canvas/TakeHome/Card1", "value", 1.0), next + 2, kFrame);

    // Captions in the chosen language, emptied (not hidden) at each narration's end.
    auto texts = Texts("/Canvas/WhiteSub");
    for (auto* line : {&c.intro, &c.card0, &c.card1})
      EXPECT_NE(std::find(texts.begin(), texts.end(), *line), texts.end()) << *line;
    EXPECT_EQ(texts.back(), "");
    json lineAtEnd, textAtEnd;
    for (auto& e : Events("active", "/Canvas/WhiteSub"))
      if (e["t"].get<double>() <= footer) lineAtEnd = e;
    for (auto& e : Events("text", "/Canvas/WhiteSub"))
      if (e["t"].get<double>() <= footer) textAtEnd = e;
    EXPECT_EQ(lineAtEnd.value("on", false), true) << "the caption line stays shown after card 0's narration";
    EXPECT_EQ(textAtEnd.value("value", "?"), "");
  }
}

TEST_F(DemoSceneRoad, TheTwoVideoScenarioSwitchesAtItsFramesAndEndsInBlackWithTheHintSpokenEachTimeItIsShown) {
  ASSERT_EQ(Play("Legacy", R"({"setup": {"store": {}}})", R"(
# The hint's four dots start pulsing 0.5 s apart, each fade taking 2 s.
{"wait": 0.25}
{"expect": {"not": {"prop": "/Canvas/Hint/Dot0", "name": "alpha", "equals": 0}}}
{"expect": {"prop": "/Canvas/Hint/Dot1", "name": "alpha", "equals": 0}}
{"wait": 0.5}
{"expect": {"not": {"prop": "/Canvas/Hint/Dot1", "name": "alpha", "equals": 0}}}
{"expect": {"prop": "/Canvas/Hint/Dot2", "name": "alpha", "equals": 0}}
{"wait": 0.5}
{"expect": {"not": {"prop": "/Canvas/Hint/Dot2", "name": "alpha", "equals": 0}}}
{"expect": {"prop": "/Canvas/Hint/Dot3", "name": "alpha", "equals": 0}}
{"wait": 0.5}
{"expect": {"not": {"prop": "/Canvas/Hint/Dot3", "name": "alpha", "equals": 0}}}
{"wait": 0.25}
{"expect": {"prop": "/Canvas/Hint/Dot0", "name": "alpha", "equals": 1, "tolerance": 0.04}}
{"expect": {"prop": "/BlackSphere", "name": "alpha", "equals": 0}}
# Shown, hidden and shown again: the hint is spoken twice.
{"tap": "/Canvas/GotIt"}
{"tap": "/Canvas/ShowHint"}
{"until": {"prop": "/Canvas/Question/Text", "name": "alpha", "equals": 1}, "timeout": 60}
{"tap": "/Canvas/Question/Airway"}
{"wait": 1.5}
{"tap": "/Canvas/Feedback/Next"}
{"until": {"prop": "/BlackSphere", "name": "alpha", "equals": 1}, "timeout": 2}
{"quit": true}
)"),
            0)
      << Err();
  EXPECT_EQ(Events("audio", "/Canvas/Hint", "state", "play").size(), 2u);

  // The switch comes at the first 0.2 s poll at or after frame 1080 of the first video, the stop
  // at the first one at or after frame 190 of the second.
  const double start = First("video", "/Videos/V1", "state", "play");
  const double switched = First("active", "/Videos/V2", "on", true);
  EXPECT_GE((switched - start) * 30, 1080 - 1e-6);
  EXPECT_LT((switched - start) * 30, 1080 + 6 + 1);
  const double second = First("video", "/Videos/V2", "state", "play");
  EXPECT_NEAR(First("video", "/Videos/V1", "state", "stop"), second, kFrame);
  EXPECT_NEAR(First("alpha", "/Videos/V2", "value", 1.0), second + 0.5, kFrame);
  EXPECT_NEAR(First("active", "/Videos/V1", "on", false), second + 0.6, kFrame);
  const double paused = First("video", "/Videos/V2", "state", "pause");
  EXPECT_GE((paused - second) * 30, 190 - 1e-6);
  EXPECT_LT((paused - second) * 30, 190 + 6 + 1);
  EXPECT_NEAR(First("alpha", "/Canvas/Question/Text", "value", 1.0), paused + 1, kFrame);
  // The feedback's pieces at 0, 0.2 and 0.4 s, each over 1 s; then the view goes to black.
  const double answered = First("alpha", "/Canvas/Feedback/Title", "value", 1.0) - 1;
  EXPECT_NEAR(First("alpha", "/Canvas/Feedback/Why", "value", 1.0), answered + 1.2, kFrame);
  EXPECT_NEAR(First("alpha", "/Canvas/Feedback/Next", "value", 1.0), answered + 1.4, kFrame);
  EXPECT_GT(First("alpha", "/BlackSphere", "value", 1.0), answered + 1.4);
}

TEST_F(DemoSceneRoad, HidingThePulsingHintDuringTheBlackFadeStopsThatFadeToo) {
  ASSERT_EQ(Play("Legacy", R"({"setup": {"store": {}}})", R"(
{"until": {"not": {"prop": "/BlackSphere", "name": "alpha", "equals": 1}}, "timeout": 5}
{"wait": 0.5}
{"tap": "/Canvas/GotIt"}
{"wait": 2}
{"expect": {"prop": "/BlackSphere", "name": "alpha", "equals": 0.5, "tolerance": 0.1}}
{"quit": true}
)"),
            0)
      << Err();
  EXPECT_EQ(First("alpha", "/BlackSphere", "value", 0.0), -1) << "the fade out of black never ended";
}

}  // namespace
