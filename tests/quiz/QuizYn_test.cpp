// The single-choice quiz after a segment: the opening, choosing and validating an answer, the
// record in the store, and the resume buttons into the next segment, the feedback video or
// another panel.
#include "quiz/QuizYn.h"

#include "tests/quiz/quiz_fixture.h"

namespace quiz_test {
namespace {

// correct counts the answers from 1 while the toggles are named from 0, so the default 2 makes A1
// the right one. A null fbvp gives a panel without a feedback video.
json YnPanel(json fbvp = Ref("/Feedback"), int answers = 3, int correct = 2) {
  json fields = BaseFields("Q3");
  json toggles = json::array(), refs = json::array();
  for (int i = 0; i < answers; ++i) {
    toggles.push_back(Toggle("A" + std::to_string(i)));
    refs.push_back(Ref(At("Answers/A" + std::to_string(i))));
  }
  fields["validateBtn"] = Ref(At("Validate"));
  fields["correctanswer"] = correct;
  fields["fbmkgos"] = {Ref(At("Marks/Right")), Ref(At("Marks/Wrong"))};
  fields["fbvp"] = fbvp;
  // The order of refs gives the answers their numbers: the toggle at index i is answer i + 1 in
  // selected(), and its letter is stored under Q3.
  fields["btnGroups"] = refs;
  // The four ways on differ in what they look at. Next goes to segment 2 whatever was answered,
  // Check goes there directly after a right answer and through the feedback video after a wrong
  // one, Why asks for the feedback with segment 3 to follow, and Other shows another panel.
  json close = json::array({Button("Next", {Bind(kPanel, "QuizYn", "onResumeBtn_Tap", 2)}),
                            Button("Check", {Bind(kPanel, "QuizYn", "onResumeBtn_Fb_Validation", 2)}),
                            Button("Why", {Bind(kPanel, "QuizYn", "onResumeBtn_Feedback", 3)}),
                            Button("Other", {Bind(kPanel, "QuizYn", "onResumeBtn_Quiz", Ref("/Answers/Other"))})});
  return Object(
      "Quiz1", {{{"type", "QuizYn"}, {"fields", fields}}},
      {Object("Shield", {{{"type", "Image"}}}, json::array(), false), Part("Question"), Object("Answers", {}, toggles),
       Button("Validate", {Bind(kPanel, "QuizYn", "onValidateButton_Tap")}, false),
       Object("Marks", {},
              {Object("Right", {{{"type", "Image"}}}, json::array(), false),
               Object("Wrong", {{{"type", "Image"}}}, json::array(), false)}),
       Object("Close", {{{"type", "CanvasGroup"}}}, close, false)},
      false);
}

class SingleChoice : public QuizFixture {
 protected:
  void SetUp() override { answerObjects.push_back(Object("Other", {}, json::array(), false)); }
  // The component is looked up on each call, so a test that opens several panels in a loop reads
  // the one now in the scene.
  QuizYn& quiz() { return *Obj(kPanel)->GetComponent<QuizYn>(); }
  // The number counts from 0, so Choose(1) leads to selected() being 2.
  void Choose(int answer) { ASSERT_EQ(Tap(At("Answers/A" + std::to_string(answer))), ""); }
  // Opened, every answer revealed.
  void Ready(json panel = YnPanel()) {
    OpenWith(std::move(panel));
    // The last answer starts to appear at 7 s, so by 8 s all of them take taps.
    RunTo(8);
  }
  void Validate(int answer) {
    Choose(answer);
    ASSERT_EQ(Tap(At("Validate")), "");
  }
};

TEST_F(SingleChoice, TheOpeningRevealsTheAnswersLastFirstAndHiddenOnesTakeNoTap) {
  OpenWith(YnPanel());
  // The first step lets the opening hide the answers, which the panel's JSON leaves visible.
  rt.Step();
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(UiAlpha(At("Answers/A" + std::to_string(i))), 0);
  // A refused tap returns its reason together with the object's full path.
  EXPECT_NE(Tap(At("Answers/A2")).find("/Canvas/Quiz1/Answers/A2 is not interactable"), std::string::npos);
  EXPECT_FLOAT_EQ(Obj(At("Answers"))->transform().anchoredPosition.x, -400);
  RunTo(1.05);
  EXPECT_FLOAT_EQ(UiAlpha(At("Question/Text")), 1);
  // The third answer comes first, at 3 s; the first one last, at 7 s.
  RunTo(3.1);
  // The answers come 2 s apart, at 3, 5 and 7 s. Looking 0.1 s after a start finds one answer
  // partly visible and the next still at 0.
  EXPECT_GT(UiAlpha(At("Answers/A2")), 0);
  EXPECT_FLOAT_EQ(UiAlpha(At("Answers/A1")), 0);
  EXPECT_NE(Tap(At("Answers/A0")), "");
  RunTo(5.1);
  EXPECT_GT(UiAlpha(At("Answers/A1")), 0);
  EXPECT_FLOAT_EQ(UiAlpha(At("Answers/A0")), 0);
  RunTo(8.1);
  // The fade of the first answer began at 7 s and is complete 1.1 s later.
  EXPECT_FLOAT_EQ(UiAlpha(At("Answers/A0")), 1);
  EXPECT_FLOAT_EQ(Obj(At("Question"))->transform().anchoredPosition.x, -120);
  EXPECT_FLOAT_EQ(Obj(At("Answers"))->transform().anchoredPosition.x, 100);
  EXPECT_EQ(Tap(At("Answers/A0")), "");
}

TEST_F(SingleChoice, ChoosingMovesTheSelectionAndNoSelectionValidatesNothing) {
  // taps count the toggles from 0 and selected counts from 1. In the last case the taps 2, 0, 0
  // select 3, then 1, then nothing, which reads as -1.
  struct Case {
    const char* name;
    std::vector<int> taps;
    int selected;
    std::vector<bool> on;
  } cases[] = {
      {"2 then 3", {1, 2}, 3, {false, false, true}},
      {"1 on, then off", {0, 0}, -1, {false, false, false}},
      {"3, then 1, then 1 off", {2, 0, 0}, -1, {false, false, false}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    store().DeleteAll();
    Ready();
    for (int t : c.taps) Choose(t);
    EXPECT_EQ(quiz().selected(), c.selected);
    // Choosing an answer has to switch the earlier toggle off, so at most one is on after each row
    // of taps.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(On(At("Answers/A" + std::to_string(i))), c.on[i]) << i;
    // The validate button shows once an answer was chosen, and stays.
    EXPECT_TRUE(Shown(At("Validate")));
    // With nothing selected the button still takes the tap, and the panel stays open for a choice:
    // no record, no marks and no shield.
    ASSERT_EQ(Tap(At("Validate")), "");
    rt.RunSeconds(2);
    EXPECT_EQ(store().HasKey("Q3"), c.selected != -1);
    EXPECT_EQ(Shown(At("Marks/Right")), c.selected != -1);
    EXPECT_EQ(Shown(At("Shield")), c.selected != -1);
  }
}

TEST_F(SingleChoice, TheValidatedAnswerIsRecordedAndDecidesTheResume) {
  // The right answer is number 2, so toggle 1 gives B with flag 1 and toggle 0 gives A with flag
  // 0. Only the wrong one leads through the feedback video.
  struct Case {
    int answer;
    const char* letter;
    int flag;
    bool feedback;
  } cases[] = {{1, "B", 1, false}, {0, "A", 0, true}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.letter);
    store().DeleteAll();
    Ready();
    Validate(c.answer);
    EXPECT_EQ(store().GetString("Q3"), c.letter);
    // A flag of 0 is a real result here, so the default has to be another number.
    EXPECT_EQ(store().GetInt("Q3A", -1), c.flag);
    EXPECT_TRUE(Shown(At("Shield")));
    // Both marks show whether the answer was right or wrong, so they alone don't tell which it
    // was.
    EXPECT_TRUE(Shown(At("Marks/Right")) && Shown(At("Marks/Wrong")));
    // The answer counts as validated: switching the toggles now changes nothing.
    ASSERT_EQ(engine::SetToggleByUser(
                  *Obj(At("Answers/A" + std::to_string(1 - c.answer)))->GetComponent<engine::Toggle>(), true),
              "");
    // The buttons come 1.5 s after the validation: still hidden at 1.4 s, shown at 1.6 s. Later
    // tests wait 1.6 s for the same reason.
    rt.RunSeconds(1.4);
    EXPECT_FALSE(Shown(At("Close")));
    rt.RunSeconds(0.2);
    ASSERT_TRUE(Shown(At("Close")));
    ASSERT_EQ(Tap(At("Close/Check")), "");
    EXPECT_FALSE(Shown(At("Close")));
    if (c.feedback) {
      ASSERT_TRUE(RunUntil([&] { return Shown("/Feedback"); }, 2));
      // The feedback has to play to its end before segment 2 starts, hence the longer limit than
      // in the other branch.
      ASSERT_TRUE(RunUntil([&] { return Playing(2); }, 10));
    } else {
      ASSERT_TRUE(RunUntil([&] { return Playing(2); }, 3));
      EXPECT_FALSE(Shown("/Feedback"));
    }
    // The panel may still be fading when the segment begins, so its hiding gets a wait of its own.
    EXPECT_TRUE(RunUntil([&] { return !Shown(kPanel); }, 2));
    // The toggle switched after the validation must not have reached the record, even by way of
    // the resume.
    EXPECT_EQ(store().GetString("Q3"), c.letter);
  }
}

TEST_F(SingleChoice, ACompletedContentKeepsItsAnswerButThePanelGoesOn) {
  // These values have to be in the store before the panel opens. A fresh record of the second
  // answer would be B with flag 1, so A and 0 show that nothing was written.
  store().SetInt("CONTENT_COMPLETED", 1);
  store().SetString("Q3", "A");
  store().SetInt("Q3A", 0);
  Ready();
  Validate(1);
  EXPECT_EQ(store().GetString("Q3"), "A");
  EXPECT_EQ(store().GetInt("Q3A"), 0);
  EXPECT_TRUE(Shown(At("Marks/Right")));
  rt.RunSeconds(1.6);
  // The resume works from the panel, not from the stored answer, so the user is not held up by the
  // kept record.
  EXPECT_EQ(Tap(At("Close/Next")), "");
  ASSERT_TRUE(RunUntil([&] { return Playing(2); }, 3));
}

TEST_F(SingleChoice, AnotherPanelShowsHalfASecondAfterTheTapAsThisOneHides) {
  Ready();
  Validate(1);
  rt.RunSeconds(1.6);
  ASSERT_EQ(Tap(At("Close/Other")), "");
  // At 0.45 s neither panel has changed and at 0.55 s both have, so there is no long gap with no
  // panel and no long overlap.
  rt.RunSeconds(0.45);
  EXPECT_TRUE(Shown(kPanel));
  EXPECT_FALSE(Shown("/Answers/Other"));
  rt.RunSeconds(0.1);
  EXPECT_FALSE(Shown(kPanel));
  EXPECT_TRUE(Shown("/Answers/Other"));
}

TEST_F(SingleChoice, APanelShownAgainStartsClean) {
  Ready();
  Validate(1);
  rt.RunSeconds(1.6);
  ASSERT_EQ(Tap(At("Close/Next")), "");
  ASSERT_TRUE(RunUntil([&] { return !Shown(kPanel); }, 2));
  // The panel is switched on directly, without the content that first led to it, so the clean
  // state has to come from the panel itself.
  Obj(kPanel)->SetActive(true);
  rt.Step();
  EXPECT_FALSE(Shown(At("Shield")));
  EXPECT_FALSE(Shown(At("Marks/Right")));
  EXPECT_FALSE(Shown(At("Validate")));
  EXPECT_FALSE(Shown(At("Close")));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(On(At("Answers/A" + std::to_string(i))));
  EXPECT_EQ(quiz().selected(), -1);
  EXPECT_FLOAT_EQ(UiAlpha(At("Question")), 1) << "the hand-over's fade-out is undone";
  // The opening runs again, and the panel works as the first time.
  EXPECT_NE(Tap(At("Answers/A0")), "");
  // The refused tap above shows that the answers are hidden again, so the second opening needs its
  // full time before one can be chosen.
  rt.RunSeconds(8);
  Validate(2);
  // The third answer replaces the B of the first round.
  EXPECT_EQ(store().GetString("Q3"), "C");
  rt.RunSeconds(1.6);
  EXPECT_EQ(Tap(At("Close/Next")), "");
}

TEST_F(SingleChoice, AMissingControllerOrFeedbackVideoIsLoggedAndTheUserCanGoOn) {
  // Without a controller the panel comes back with its buttons.
  Ready();
  Validate(1);
  rt.RunSeconds(1.6);
  // Taking the controller away after the validation makes the failure fall in the hand-over, when
  // the panel has already begun to leave.
  vm->main_Content = nullptr;
  ASSERT_EQ(Tap(At("Close/Next")), "");
  rt.RunSeconds(2);
  EXPECT_TRUE(ErrorMentions("no content controller"));
  EXPECT_TRUE(Shown(kPanel));
  // The buttons must be back at full alpha as well as active, or the user would be left with
  // nothing to tap.
  EXPECT_FLOAT_EQ(UiAlpha(At("Close")), 1);
  EXPECT_EQ(Tap(At("Close/Next")), "");

  // Without its feedback video the content goes on with the segment.
  errors.clear();
  // The nullptr becomes a JSON null for fbvp.
  Ready(YnPanel(nullptr));
  Validate(0);
  rt.RunSeconds(1.6);
  ASSERT_EQ(Tap(At("Close/Why")), "");
  // Why was bound with 3, so the content skips straight to that segment instead of stopping at the
  // missing video.
  ASSERT_TRUE(RunUntil([&] { return Playing(3); }, 3));
  EXPECT_TRUE(ErrorMentions("feedback video (fbvp) is missing"));
}

TEST_F(SingleChoice, ResetClearsTheAnswerAndTheFeedbackVideo) {
  Ready();
  Validate(0);
  rt.RunSeconds(1.6);
  ASSERT_EQ(Tap(At("Close/Why")), "");
  ASSERT_TRUE(RunUntil([&] { return Shown("/Feedback"); }, 2));
  // The reset arrives while the feedback is on screen, so it has to close the video and its
  // background as well as the panel.
  engine::CallByName(quiz(), "resetQuiz");
  EXPECT_FALSE(Shown("/Feedback"));
  EXPECT_FALSE(Shown("/RedRoundBg"));
  EXPECT_FALSE(Shown(kPanel));
  // The panel is hidden by now, which keeps its children off the screen in any case. activeSelf
  // reads each child's own switch, which decides what shows when the panel returns.
  EXPECT_FALSE(Obj(At("Shield"))->activeSelf());
  EXPECT_FALSE(Obj(At("Marks/Right"))->activeSelf());
  EXPECT_EQ(quiz().selected(), -1);
}

TEST_F(SingleChoice, AnAnswerPastTheTogglesIsLoggedAndSelectsNothing) {
  Ready();
  // TextAnswer counts from 0, unlike selected(), so with three answers 3 is the first number past
  // the end. The others lie further out and below 0.
  for (int n : {3, 5, -1}) {
    // Each number has to produce its own message, not find the one left by the number before it.
    errors.clear();
    engine::CallByName(quiz(), "TextAnswer", n);
    EXPECT_TRUE(ErrorMentions("answer " + std::to_string(n) + " is not one of its 3 answers")) << n;
    EXPECT_EQ(quiz().selected(), -1);
    EXPECT_FALSE(Shown(At("Validate")));
  }
}

TEST(SingleChoiceLetters, OnlyOneToFiveHaveALetter) {
  // The numbers 1 to 5 map to A to E, and 0 and 6 are the nearest ones outside. Those give an
  // empty string, not a character next to the letters.
  for (auto [n, letter] :
       std::vector<std::pair<int, std::string>>{{1, "A"}, {3, "C"}, {5, "E"}, {0, ""}, {6, ""}, {-1, ""}})
    EXPECT_EQ(QuizYn::getStringFromNumber(n), letter) << n;
}

}  // namespace
}  // namespace quiz_test
