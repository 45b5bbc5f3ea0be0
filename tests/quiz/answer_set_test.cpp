// The video-answer and hotspot quizzes: answers played as answer videos (or a text panel) and
// recorded as a set of bits once watched, the shield while one plays, an answer tapped during
// the opening, and a reset during an answer video.
#include "quiz/QHotspot.h"
#include "quiz/QuizTvideo.h"
#include "tests/quiz/quiz_fixture.h"

namespace quiz_test {
namespace {

using playback_test::ContentFixture;

class AnswerSets : public QuizFixture {
 protected:
  // Answer videos /Answers/V0.. of two seconds.
  void SetUp() override {
    // Object Vn plays the clip with the key ansn, so each answer has a clip of its own whose
    // loading and release can be followed.
    for (int n = 0; n < 4; ++n) {
      const std::string key = "ans" + std::to_string(n);
      assets->clips[key] = {60};
      answerObjects.push_back(playback_test::VideoObject("V" + std::to_string(n), key, json::array()));
    }
  }
  json Answers(const std::vector<std::string>& paths) {
    // A path's index in this list is its answer number and also its bit in the record, so changing
    // the order changes what the stored numbers mean.
    json a = json::array();
    for (auto& p : paths) a.push_back(Ref(p));
    return a;
  }
  // Hotspots H0..H3 play the answer videos 0..3; Close/Next resumes at video 2.
  json HotspotPanel() {
    // These fields have no opening to run, so the hotspots and Close can be tapped as soon as the
    // panel is open.
    json fields = {{"quiz", "Q7H"},
                   {"protectGo", Ref(At("Shield"))},
                   {"CloseBtn", Ref(At("Close"))},
                   {"qaobjects", Answers({"/Answers/V0", "/Answers/V1", "/Answers/V2", "/Answers/V3"})}};
    json children = {Object("Shield", {{{"type", "Image"}}}, json::array(), false),
                     Object("Close", {{{"type", "CanvasGroup"}}},
                            {Button("Next", {Bind(kPanel, "QHotspot", "onResumeBtn_Tap", 2)})})};
    for (int n = 0; n < 4; ++n)
      children.push_back(Button("H" + std::to_string(n), {Bind(kPanel, "QHotspot", "videoAnswer", n)}));
    return Object("Quiz1", {{{"type", "QHotspot"}, {"fields", fields}}}, children, false);
  }
  // Answers in reveal order B2, B1, B0: B0 plays answer 0, B1 opens the text answer 2 (with two
  // pages and a button that closes it), B2 plays answer 1.
  json TvideoPanel() {
    // Building the panel also adds T2 to answerObjects, so this is to be called once per test and
    // before the scene is made. Passing it straight to OpenWith does both.
    answerObjects.push_back(
        Object("T2", {{{"type", "CanvasGroup"}}},
               {Object("Pages", {},
                       {Object("P0", {{{"type", "Text"}}}), Object("P1", {{{"type", "Text"}}}, json::array(), false)}),
                Button("Done", {Bind(kPanel, "QuizTvideo", "vEnd")})},
               false));
    json fields = BaseFields("Q1H");
    // Index 2 is the text answer, so it is recorded as bit 2, the value 4.
    fields["qaobjects"] = Answers({"/Answers/V0", "/Answers/V1", "/Answers/T2"});
    // The buttons appear from the last to the first, B2 at 3 s, B1 at 5 s and B0 at 7 s. Their
    // names don't follow the answer numbers, which come from the bound arguments.
    return Object("Quiz1", {{{"type", "QuizTvideo"}, {"fields", fields}}},
                  {Object("Shield", {{{"type", "Image"}}}, json::array(), false), Part("Question"),
                   Object("Answers", {},
                          {Button("B0", {Bind(kPanel, "QuizTvideo", "videoAnswer", 0)}),
                           Button("B1", {Bind(kPanel, "QuizTvideo", "TextAnswer", 2)}),
                           Button("B2", {Bind(kPanel, "QuizTvideo", "videoAnswer", 1)})}),
                   Object("Close", {{{"type", "CanvasGroup"}}},
                          {Button("Next", {Bind(kPanel, "QuizTvideo", "onResumeBtn_Tap", 2)})})},
                  false);
  }
  // The lookup goes by the base class, so the same helper serves the hotspot panel and the
  // video-answer panel.
  QuizAnswerSet& panel() { return *Obj(kPanel)->GetComponent<QuizAnswerSet>(); }
  // False means that the tap was refused or that the answer was still open after 8 s. opened()
  // returns to -1 when no answer is open.
  bool Watch(const std::string& button) {
    if (Tap(At(button)) != "") return false;
    return RunUntil([&] { return panel().opened() == -1; }, 8);
  }
};

TEST_F(AnswerSets, HotspotAnswersWatchedToTheirEndJoinTheSetOnce) {
  OpenWith(HotspotPanel());
  ASSERT_EQ(Tap(At("H1")), "");
  EXPECT_TRUE(Shown(At("Shield")));
  rt.RunSeconds(1.2);
  EXPECT_TRUE(Shown("/Answers/V1"));
  // The answer video brings up the round background, which has to go again when the video closes.
  EXPECT_TRUE(Shown("/RedRoundBg"));
  // Under the shield neither a second answer nor a resume starts.
  EXPECT_EQ(Tap(At("H2")), "");
  EXPECT_EQ(Tap(At("Close/Next")), "");
  ASSERT_TRUE(RunUntil([&] { return panel().opened() == -1; }, 8));
  // Answer 1 is bit 1, so the record is 2. Answer 3 then adds 8 and makes 10.
  EXPECT_EQ(store().GetInt("Q7H"), 2);
  EXPECT_FALSE(Shown("/Answers/V1"));
  EXPECT_FALSE(Shown(At("Shield")));
  // The tap on H2 was dropped, not kept for later, so its video does not follow the first one.
  EXPECT_FALSE(Shown("/Answers/V2"));
  rt.RunSeconds(0.6);
  EXPECT_FLOAT_EQ(UiAlpha(At("H1")), 1);
  ASSERT_TRUE(Watch("H3"));
  EXPECT_EQ(store().GetInt("Q7H"), 10);
  // Watching answer 1 again must leave 10 as it is, where adding its value a second time would
  // give 12. The log is emptied so that the message can only come from this round.
  debug.clear();
  ASSERT_TRUE(Watch("H1"));
  EXPECT_EQ(store().GetInt("Q7H"), 10);
  EXPECT_TRUE(Debugged("This answer is already saved"));
  EXPECT_TRUE(Shown(kPanel));
  // The clip of V1 was loaded and released twice by now, and no release may fall while its video
  // is still on screen.
  EXPECT_EQ(assets->freedWhileShown, 0);
}

TEST_F(AnswerSets, AnAnswerNumberPastTheAnswersIsLoggedAndOpensNothing) {
  OpenWith(HotspotPanel());
  // 4 is the first number past the end and 10 is further out but would still fit as a bit. 33 and
  // -1 are not even valid shift counts for a 32-bit int, so the check has to come before any bit
  // is made.
  for (int n : {4, 10, 33, -1}) {
    SCOPED_TRACE(n);
    errors.clear();
    engine::CallByName(panel(), "videoAnswer", n);
    EXPECT_TRUE(ErrorMentions("answer " + std::to_string(n) + " is not one of its 4 answers"));
    EXPECT_FALSE(Shown(At("Shield")));
    EXPECT_EQ(panel().opened(), -1);
  }
  // The wait gives an answer opened by mistake time to play out and leave a record.
  rt.RunSeconds(3);
  EXPECT_FALSE(store().HasKey("Q7H"));
}

TEST_F(AnswerSets, NothingOpenedRecordsNothing) {
  OpenWith(HotspotPanel());
  engine::CallByName(panel(), "vEnd");  // as a stray close would
  // Asking for the key is stricter than reading the number, since a stored 0 would look the same
  // as no record.
  EXPECT_FALSE(store().HasKey("Q7H"));
  ASSERT_EQ(Tap(At("Close/Next")), "");
  // Resuming with nothing watched goes on to segment 2 and must not write an empty set either.
  ASSERT_TRUE(RunUntil([&] { return Playing(2); }, 3));
  EXPECT_FALSE(store().HasKey("Q7H"));
}

TEST_F(AnswerSets, AnAnswerTappedDuringTheOpeningStopsItAndThePanelComesBackWhole) {
  OpenWith(TvideoPanel());
  RunTo(3.1);
  EXPECT_NE(Tap(At("Answers/B1")), "") << "not revealed yet";
  // At 3.1 s only B2 has begun to appear. It plays answer 1, which gives the record 2.
  ASSERT_TRUE(Watch("Answers/B2"));
  EXPECT_EQ(store().GetInt("Q1H"), 2);
  rt.RunSeconds(0.6);
  // B0 and B1 had not been revealed when the opening stopped. Coming back has to show them fully,
  // as no later step of the opening would do it.
  for (const char* b : {"B0", "B1", "B2"}) EXPECT_FLOAT_EQ(UiAlpha(At(std::string("Answers/") + b)), 1) << b;
  EXPECT_FLOAT_EQ(UiAlpha(At("Close/Next")), 1);
  EXPECT_FLOAT_EQ(UiAlpha(At("Question")), 1);
  ASSERT_TRUE(Watch("Answers/B0"));
  // B0 plays answer 0, so bit 0 joins the stored 2 and makes 3.
  EXPECT_EQ(store().GetInt("Q1H"), 3);
}

TEST_F(AnswerSets, ATextAnswerStopsTheOpeningAndItsCloseRecordsIt) {
  OpenWith(TvideoPanel());
  RunTo(5.1);
  ASSERT_EQ(Tap(At("Answers/B1")), "");
  EXPECT_TRUE(Shown("/Answers/T2"));
  EXPECT_TRUE(Shown(At("Shield")));
  // B0 was due at 7 s, and the clock now stands at about 9.1 s.
  rt.RunSeconds(4);
  EXPECT_FLOAT_EQ(UiAlpha(At("Answers/B0")), 0) << "the opening stopped";
  // Done is bound to the panel's vEnd, so the user's tap does what the end of a video does for the
  // other answers: it closes, lowers the shield and records.
  ASSERT_EQ(Tap("/Answers/T2/Done"), "");
  EXPECT_FALSE(Shown("/Answers/T2"));
  EXPECT_FALSE(Shown(At("Shield")));
  EXPECT_EQ(store().GetInt("Q1H"), 4);
  rt.RunSeconds(0.6);
  // The interrupted reveal is made up for here too, so B0 can be answered next.
  EXPECT_FLOAT_EQ(UiAlpha(At("Answers/B0")), 1);
  EXPECT_EQ(Tap(At("Close/Next")), "");
}

TEST_F(AnswerSets, AResetDuringAnAnswerVideoReleasesItsClipAndRecordsNothing) {
  OpenWith(TvideoPanel());
  RunTo(8.1);
  // Other clips may already be held at this point, so the counts below are compared with this
  // number and not with 0.
  const int held = assets->held;
  ASSERT_EQ(Tap(At("Answers/B0")), "");
  auto* player = Obj("/Answers/V0")->GetComponent<engine::VideoPlayer>();
  // The reset has to come while the clip is in use, so the test waits until the player really
  // runs.
  ASSERT_TRUE(RunUntil([&] { return player->isPlaying(); }, 3));
  EXPECT_EQ(assets->held, held + 1);
  engine::CallByName(panel(), "resetQuiz");
  EXPECT_EQ(assets->held, held);
  // The player must also let go of the clip, since it would otherwise point at one that has been
  // released.
  EXPECT_FALSE(player->clip());
  EXPECT_FALSE(Shown("/Answers/V0"));
  EXPECT_FALSE(Shown("/RedRoundBg"));
  EXPECT_FALSE(Shown(kPanel));
  // The clip lasts 2 s, so an end that was still pending after the reset would have shown up in
  // the record by now.
  rt.RunSeconds(5);
  EXPECT_FALSE(store().HasKey("Q1H"));
  EXPECT_EQ(assets->freedWhileShown, 0);
}

TEST_F(AnswerSets, AResetOfTheFirstSetsPagedAnswerTurnsBackToItsFirstPage) {
  OpenWith(TvideoPanel());
  RunTo(8.1);
  ASSERT_EQ(Tap(At("Answers/B1")), "");
  // The pages are turned by hand, as T2 has no button for it.
  Obj("/Answers/T2/Pages/P0")->SetActive(false);
  Obj("/Answers/T2/Pages/P1")->SetActive(true);
  engine::CallByName(panel(), "resetQuiz");
  // The reset hides T2 itself, so only activeSelf can tell which page it will show when it is
  // opened again.
  EXPECT_TRUE(Obj("/Answers/T2/Pages/P0")->activeSelf());
  EXPECT_FALSE(Obj("/Answers/T2/Pages/P1")->activeSelf());
  EXPECT_FALSE(Obj("/Answers/T2")->activeSelf());
  EXPECT_FALSE(Obj(At("Shield"))->activeSelf());
}

}  // namespace
}  // namespace quiz_test
