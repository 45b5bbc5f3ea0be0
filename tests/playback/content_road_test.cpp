// The demo contents played as a trainee meets them: the ward360 executable serves the packed demo
// content from its embedded host on loopback, opens a content scene and plays session scripts;
// what happened over time is read back from the run's trace.
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/support/demo_content.h"
#include "tests/support/exe_fixture.h"

namespace {

using nlohmann::json;

class ContentRoad : public ExeFixture {
 protected:
  // Plays script in scene after a setup line with the given store entries (a JSON object).
  int Play(const std::string& scene, const std::string& store, const std::string& script) {
    auto host = demo_content::Host();
    if (host.empty()) return -1;
    Write("script.jsonl", R"({"setup": {"store": )" + store + "}}\n" + script);
    int rc = Ward360("run --headless --open-scene " + scene + " --script '" + (dir_ / "script.jsonl").string() +
                     "' --trace '" + (dir_ / "trace.jsonl").string() + "' --data '" + (dir_ / "data").string() +
                     "' --content '" + host.string() + "'");
    trace_.clear();
    std::ifstream in(dir_ / "trace.jsonl");
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) trace_.push_back(json::parse(line));
    return rc;
  }
  std::vector<json> Events(const std::string& ev, const std::string& path = "") const {
    std::vector<json> out;
    for (auto& e : trace_)
      if (e["ev"] == ev && (path.empty() || e.value("path", "") == path)) out.push_back(e);
    return out;
  }
  // Time of the first play of a video's player.
  double PlayStart(const std::string& video) const {
    for (auto& e : Events("video", video))
      if (e["state"] == "play") return e["t"];
    ADD_FAILURE() << video << " never played";
    return -1;
  }
  // The last value of a traced property of path at or before time t.
  template <class T>
  T ValueAt(const std::string& ev, const std::string& path, double t, T before) const {
    for (auto& e : Events(ev, path))
      if (e["t"].get<double>() <= t + 1e-9) before = e["value"].get<T>();
    return before;
  }
  // Writes of the run, after the setup's.
  std::vector<int> StoreWrites(const std::string& key) const {
    std::vector<int> out;
    for (auto& e : Events("store"))
      if (e["frame"] > 0 && e["key"] == key && e.contains("value")) out.push_back(e["value"]);
    return out;
  }
  // When a fade of path ended at value, the first time after t (alphas are traced as fades end).
  double FadeEnd(const std::string& path, float value, double after) const {
    for (auto& e : Events("alpha", path))
      if (e["t"].get<double>() >= after - 1e-9 && e["value"].get<float>() == value) return e["t"];
    ADD_FAILURE() << path << " never reached " << value << " after " << after;
    return -1;
  }
  std::vector<json> trace_;
};

TEST_F(ContentRoad, AFreshStorePlaysBothSegmentsWithTheQuizBetweenThemToTheEnd) {
  ASSERT_EQ(Play("WardRound", R"({"IS_SUBTITLE_ON": 1, "SAVEDLANGUAGE": "English"})", R"(
{"until": {"active": "/Videos/V1"}, "timeout": 30}
{"expect": {"inactive": "/Canvas/Continue"}}
{"until": {"active": "/Canvas/Quiz1"}, "timeout": 30}
{"until": {"prop": "/Canvas/Quiz1/Answers/A0", "name": "alpha", "equals": 1}, "timeout": 10}
{"tap": "/Canvas/Quiz1/Answers/A0"}
{"tap": "/Canvas/Quiz1/Validate"}
{"until": {"active": "/Canvas/Quiz1/Close"}, "timeout": 2}
# A wrong answer: its feedback video, then the second segment.
{"tap": "/Canvas/Quiz1/Close/Continue"}
{"until": {"active": "/Canvas/EndUI"}, "timeout": 60}
{"expect": {"active": "/RedSphere"}}
{"tap": "/Canvas/EndUI/Back"}
{"until": {"scene": "CatalogViewer"}, "timeout": 20}
)"),
            0)
      << Err();
  EXPECT_TRUE(Events("active", "/Canvas/Continue").empty());
  // Every start is saved as it happens; the progress follows it up.
  EXPECT_EQ(StoreWrites("SAVED_VIDEO_NUMBER"), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(StoreWrites("PROGRESSED_VIDEO_NUM"), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  for (auto& e : Events("store")) {
    if (e["key"] == "SAVED_VIDEO_NUMBER") {
      EXPECT_DOUBLE_EQ(e["t"].get<double>(), PlayStart("/Videos/V" + std::to_string(e["value"].get<int>())));
    }
  }

  // 1 to 2 goes through the black sphere, which is opaque before 2 starts; 2 to 3 cross-fades in
  // 0.5 s; the feedback video, then 4 through black again and 5 cross-faded.
  const double frame = 1.0 / 30 + 1e-6;
  const double v1 = PlayStart("/Videos/V1"), v2 = PlayStart("/Videos/V2"), v3 = PlayStart("/Videos/V3");
  EXPECT_LT(FadeEnd("/BlackSphere", 0, 0), v1 + 1);  // faded out over 1 s once the first clip loaded
  double black = FadeEnd("/BlackSphere", 1, v1);
  EXPECT_LE(black, v2);
  EXPECT_NEAR(v2 - black, 0, 0.25);  // then the clip's wait, polled every 0.2 s
  EXPECT_NEAR(FadeEnd("/Videos/V3", 1, v3), v3 + 0.5, frame);
  EXPECT_NEAR(FadeEnd("/Videos/V2", 0, v3), v3 + 0.5, frame);
  EXPECT_GT(FadeEnd("/BlackSphere", 1, v2), PlayStart("/Feedback"));  // none between 2 and 3
  const double v4 = PlayStart("/Videos/V4"), v5 = PlayStart("/Videos/V5");
  EXPECT_GT(v4, PlayStart("/Feedback"));
  EXPECT_LE(FadeEnd("/BlackSphere", 1, PlayStart("/Feedback")), v4);
  EXPECT_NEAR(FadeEnd("/Videos/V5", 1, v5), v5 + 0.5, frame);
  EXPECT_GT(FadeEnd("/BlackSphere", 1, v4), v5 + 1);

  // The quiz comes with video 3 paused on its end frame (120 frames, 30 before the end, polled
  // every 0.2 s) and stays paused while the quiz is shown.
  double quizAt = -1;
  for (auto& e : Events("active", "/Canvas/Quiz1"))
    if (e["on"] == true && quizAt < 0) quizAt = e["t"];
  json lastV3;
  for (auto& e : Events("video", "/Videos/V3"))
    if (e["t"].get<double>() <= quizAt) lastV3 = e;
  ASSERT_FALSE(lastV3.is_null());
  EXPECT_EQ(lastV3["state"], "pause");
  EXPECT_GE(lastV3["video_frame"].get<int>(), 90);
  EXPECT_LE(lastV3["video_frame"].get<int>(), 96);
  for (auto& e : Events("video", "/Videos/V3")) {
    if (e["t"].get<double>() > quizAt) {
      EXPECT_NE(e["state"], "play") << e;
    }
  }

  // Never more than three segment clips held; each one loaded is released once it is left.
  std::map<std::string, int> held;
  int most = 0, now = 0;
  for (auto& e : Events("clip")) {
    std::string path = e["path"];
    if (path.rfind("/Videos/", 0) != 0) continue;
    if (e["state"] == "loaded") held[path] = 1;
    if (e["state"] == "released") held[path] = 0;
    now = 0;
    for (auto& [p, n] : held) now += n;
    most = std::max(most, now);
  }
  EXPECT_LE(most, 3);
  EXPECT_GE(most, 2);  // the next one was loaded ahead
  EXPECT_LE(now, 1);   // only the last video's clip at the end
}

TEST_F(ContentRoad, ASavedVideoOffersToContinueUnlessEnteredByASceneButton) {
  struct Case {
    const char* name;
    int cvDirecto;
    const char* choice;  // the button tapped, or none: no menu
    int startsAt;
  } cases[] = {
      {"continue", 0, "Yes", 5},
      {"start again", 0, "No", 1},
      {"scene button", 1, nullptr, 5},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ / "data");
    std::string script = c.choice ? std::string(R"({"until": {"active": "/Canvas/Continue"}, "timeout": 30}
{"expect": {"inactive": "/Videos/V5"}}
{"tap": "/Canvas/Continue/)") + c.choice +
                                        R"("}
)"
                                  : "";
    script += R"({"until": {"store": "SAVED_VIDEO_NUMBER", "equals": )" + std::to_string(c.startsAt) +
              R"(}, "timeout": 30}
{"expect": {"inactive": "/Canvas/Continue"}}
{"wait": 1}
)";
    ASSERT_EQ(Play("WardRound",
                   R"({"SAVED_VIDEO_NUMBER": 5, "PROGRESSED_VIDEO_NUM": 5, "CV_DIRECTO_CONTENT": )" +
                       std::to_string(c.cvDirecto) + "}",
                   script),
              0)
        << Err();
    EXPECT_EQ(StoreWrites("SAVED_VIDEO_NUMBER").front(), c.startsAt);
    EXPECT_GT(PlayStart("/Videos/V" + std::to_string(c.startsAt)), 0);
    // Starting lower never lowers the progress.
    for (int p : StoreWrites("PROGRESSED_VIDEO_NUM")) EXPECT_GE(p, 5);
  }
}

TEST_F(ContentRoad, ASavedNumberOfALongerContentStartsTheShortOneAtItsFirstVideoAndLeavingGoesBack) {
  // Handover has three videos: the 5 saved by the ward round is not one of them.
  ASSERT_EQ(Play("Handover", R"({"SAVED_VIDEO_NUMBER": 5, "CV_DIRECTO_CONTENT": 0})", R"(
{"until": {"store": "SAVED_VIDEO_NUMBER", "equals": 1}, "timeout": 30}
{"expect": {"inactive": "/Canvas/Continue"}}
{"wait": 1.5}
{"tap": "/Canvas/MenuButton"}
{"until": {"active": "/Canvas/HiddenMenu"}, "timeout": 1}
{"tap": "/Canvas/HiddenMenu/Leave"}
{"until": {"scene": "CatalogViewer"}, "timeout": 20}
)"),
            0)
      << Err();
  EXPECT_TRUE(Events("active", "/Canvas/Continue").empty());
  // The video was paused by the menu and stays so under black while the catalog loads.
  auto v1 = Events("video", "/Videos/V1");
  ASSERT_FALSE(v1.empty());
  EXPECT_NE(v1.back()["state"], "play");
}

TEST_F(ContentRoad, CaptionsChangeAtTheirFramesInEachLanguageAndAreBlankBetweenBlocks) {
  struct Case {
    const char* language;
    const char* first;
    const char* second;
  } cases[] = {
      {"English", "Scene 1: look at the patient.", "Scene 1: check the chart."},
      {"Spanish", "Escena 1: mire al paciente.", "Escena 1: revise la historia."},
      {"Chinese", "场景 1：观察病人。", "场景 1：查看病历。"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.language);
    std::filesystem::remove_all(dir_ / "data");
    ASSERT_EQ(Play("WardRound", std::string(R"({"IS_SUBTITLE_ON": 1, "SAVEDLANGUAGE": ")") + c.language + R"("})",
                   std::string(R"({"until": {"text": "/Canvas/WhiteSub", "equals": ")") + c.second +
                       R"("}, "timeout": 30}
{"wait": 1.5}
)"),
              0)
        << Err();
    // Video 1's blocks: 0.5 s to 1.5 s and 2.0 s to 2.8 s, at 30 fps; polled every 0.15 s, each
    // text written 0.1 s after its start is seen.
    const double v1 = PlayStart("/Videos/V1");
    auto line = [&](double at) { return ValueAt<std::string>("text", "/Canvas/WhiteSub", v1 + at, std::string()); };
    auto blank = [](const std::string& s) { return s == "" || s == " "; };
    EXPECT_TRUE(blank(line(0.45))) << line(0.45);
    EXPECT_EQ(line(0.9), c.first);
    EXPECT_EQ(line(1.45), c.first);
    EXPECT_TRUE(blank(line(1.75))) << line(1.75);
    EXPECT_TRUE(blank(line(1.95))) << line(1.95);
    EXPECT_EQ(line(2.4), c.second);
    EXPECT_TRUE(blank(line(3.1))) << line(3.1);
  }
}

// What `make demo` runs, at its rate: a first-time user from the splash to the catalog viewer,
// then the ward round from its catalog item, with captions, the quiz and the content's end, against
// the local cloud stack; the results table printed after holds the ward round's row.
TEST_F(ContentRoad, TheDemoRoadPlaysAContentFromItsCatalogItem) {
  auto host = demo_content::Host();
  ASSERT_FALSE(host.empty());
  std::filesystem::create_directories(dir_ / "data");
  std::string cmd = "cd '" WARD360_SOURCE_DIR "' && WARD360='" WARD360_EXE "' content/demo/with-cloud-stack.sh " +
                    std::string("content/demo/first-run.sh '") + (dir_ / "data").string() + "' @SETTINGS@ '" +
                    host.string() + "' 8 > '" + (dir_ / "out.txt").string() + "' 2>&1";
  int status = std::system(cmd.c_str());
  std::string out = Slurp(dir_ / "out.txt");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  ASSERT_NE(out.find("--- the results table:"), std::string::npos) << out;
  auto table = out.substr(out.find("--- the results table:"));
  // Q3 right, the order right (Q4 and its flag), the other scored questions not met: 2 points.
  EXPECT_NE(table.find("\nana.garcia@example.org,2026-12-22 09:30,GarcíaAna,Spain,Nurse,"), std::string::npos) << table;
  EXPECT_NE(table.find(",B,CAB,NONE,"), std::string::npos) << table;
}

}  // namespace
