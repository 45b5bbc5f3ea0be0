// The ordering quiz: rows given their places by number toggles, the record of the order, the
// reveal that slides the rows to their correct places, and a panel shown again.
#include "quiz/QuizSorder.h"

#include "tests/quiz/quiz_fixture.h"

namespace quiz_test {
namespace {

// Row r starts at kRowY[r], and place p is the height kRowY[p], so one table gives both the start
// and the expected end of a slide.
constexpr float kRowY[] = {200, 0, -200};

// Three rows whose correct places are 2, 0, 1 (counted from 0).
json SorderPanel(std::vector<int> correct = {2, 0, 1}) {
  // The order is stored under Q4 and its right-or-wrong flag under Q4A.
  json fields = BaseFields("Q4");
  json rows = json::array(), items = json::array(), groups = json::array();
  for (size_t r = 0; r < correct.size(); ++r) {
    const std::string row = "R" + std::to_string(r);
    json toggles = json::array(), refs = json::array();
    // Each row gets three toggles however long correct is, and kRowY has three heights, so correct
    // may hold at most three places.
    for (int p = 0; p < 3; ++p) {
      toggles.push_back(Toggle("N" + std::to_string(p)));
      refs.push_back(Ref(At("Answers/" + row + "/N" + std::to_string(p))));
    }
    // The order of refs matters: the toggle at index p stands for place p, the number chosenNum
    // holds while that toggle is on.
    json o = Object(row,
                    {{{"type", "CanvasGroup"}},
                     {{"type", "QSorderItem"}, {"fields", {{"correctNumber", correct[r]}, {"btnGroups", refs}}}}},
                    toggles);
    o["rect"] = {{"x", 0}, {"y", kRowY[r]}};
    rows.push_back(o);
    items.push_back(Ref(At("Answers/" + row)));
    groups.push_back(Ref(At("Answers/" + row)));
  }
  fields["validateBtn"] = Ref(At("Validate"));
  fields["cfbcard"] = Ref(At("Right"));
  fields["icfbcard"] = Ref(At("Wrong"));
  fields["nextquiz"] = Ref("/Answers/Other");
  fields["qSorderItems"] = items;
  fields["qgroupItems"] = groups;
  json card = {{{"type", "CanvasGroup"}}};
  return Object(
      "Quiz1", {{{"type", "QuizSorder"}, {"fields", fields}}},
      {Object("Shield", {{{"type", "Image"}}}, json::array(), false), Part("Question"), Object("Answers", {}, rows),
       Button("Validate", {Bind(kPanel, "QuizSorder", "onValidateButton_Tap")}, false),
       Object("Right", card, json::array(), false), Object("Wrong", card, json::array(), false),
       Object("Close", {{{"type", "CanvasGroup"}}},
              {Button("Next", {Bind(kPanel, "QuizSorder", "onResumeBtn_Tap", 2)}),
               Button("Quiz", {Bind(kPanel, "QuizSorder", "onResumeBtn_QuizTap")})},
              false)},
      false);
}

class Ordering : public QuizFixture {
 protected:
  // The panel's nextquiz refers to /Answers/Other, so that object has to be in answerObjects
  // before a test opens the panel.
  void SetUp() override { answerObjects.push_back(Object("Other", {}, json::array(), false)); }
  QSorderItem& row(int r) { return *Obj(At("Answers/R" + std::to_string(r)))->GetComponent<QSorderItem>(); }
  // Tap returns an empty string when the tap is taken. A failed ASSERT in this helper leaves only
  // the helper, and the test itself runs on.
  void Place(int r, int p) { ASSERT_EQ(Tap(At("Answers/R" + std::to_string(r) + "/N" + std::to_string(p))), ""); }
  float RowY(int r) { return Obj(At("Answers/R" + std::to_string(r)))->transform().anchoredPosition.y; }
  // Opened and ready: three rows revealed, the validate button 3 s after the last one.
  void Ready() {
    OpenWith(SorderPanel());
    // The two times bracket 12 s: the last row is done at 9 s and the button follows 3 s later.
    RunTo(11.9);
    ASSERT_FALSE(Shown(At("Validate")));
    RunTo(12.1);
    ASSERT_TRUE(Shown(At("Validate")));
  }
};

TEST_F(Ordering, TheOrderIsRecordedAndTheRowsSlideToTheirCorrectPlaces) {
  // Each row adds the letter of its place, A for 0 to C for 2, so places 2, 0, 1 give CAB. The
  // last case puts all rows at one place, which is still recorded, as AAA, and counts as wrong.
  struct Case {
    std::vector<int> places;
    const char* text;
    int flag;
  } cases[] = {{{2, 0, 1}, "CAB", 1}, {{0, 1, 2}, "ABC", 0}, {{0, 0, 0}, "AAA", 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The store keeps its values when a panel is opened again, so the last case's record could
    // otherwise pass for this one's.
    store().DeleteAll();
    Ready();
    for (int r = 0; r < 3; ++r) Place(r, c.places[r]);
    ASSERT_EQ(Tap(At("Validate")), "");
    EXPECT_EQ(store().GetString("Q4"), c.text);
    // The default of -1 tells a missing flag from a stored 0.
    EXPECT_EQ(store().GetInt("Q4A", -1), c.flag);
    EXPECT_TRUE(Shown(At("Shield")));
    // The reveal depends on the correct places only: row 0 to where row 2 stood, and so on.
    rt.RunSeconds(3.6);
    // Correct places 2, 0, 1 end at heights -200, 200 and 0, also in the AAA case where every row
    // was given place 0.
    EXPECT_FLOAT_EQ(RowY(0), kRowY[2]);
    EXPECT_FLOAT_EQ(RowY(1), kRowY[0]);
    EXPECT_FLOAT_EQ(RowY(2), kRowY[1]);
    const std::string card = c.flag ? "Right" : "Wrong";
    EXPECT_TRUE(Shown(At(card)));
    EXPECT_FALSE(Shown(At(c.flag ? "Wrong" : "Right")));
    // The resume buttons 5.5 s after the tap, while the card still slides.
    rt.RunSeconds(1.8);
    // This is 5.4 s after the tap, and the next look is at 5.6 s.
    EXPECT_FALSE(Shown(At("Close")));
    rt.RunSeconds(0.2);
    EXPECT_TRUE(Shown(At("Close")));
    rt.RunSeconds(3);
    // By now 8.6 s have passed since the tap and the slide is over: the right card rests at 370,
    // the wrong one at 345.
    EXPECT_FLOAT_EQ(Obj(At(card))->transform().anchoredPosition.x, 120 + (c.flag ? 250 : 225));
  }
}

TEST_F(Ordering, ARowWithoutAPlaceRecordsNothingAndTheNextTapCounts) {
  Ready();
  Place(0, 2);
  Place(2, 1);
  // Row 1 has no place yet. The button still takes the tap, but the shield must stay down or the
  // missing place could not be given afterwards.
  ASSERT_EQ(Tap(At("Validate")), "");
  EXPECT_FALSE(store().HasKey("Q4"));
  EXPECT_FALSE(Shown(At("Shield")));
  Place(1, 0);
  ASSERT_EQ(Tap(At("Validate")), "");
  EXPECT_EQ(store().GetString("Q4"), "CAB");
}

TEST_F(Ordering, ARowsNewPlaceSwitchesItsOldOneOff) {
  Ready();
  Place(1, 0);
  Place(1, 2);
  EXPECT_FALSE(On(At("Answers/R1/N0")));
  EXPECT_EQ(row(1).chosenNum, 2);
  // A second tap on the place that is on takes it away, which leaves the row at -1 as if it had
  // never been placed.
  Place(1, 2);
  EXPECT_EQ(row(1).chosenNum, -1);
}

TEST_F(Ordering, APanelShownAgainStartsCleanWithItsRowsBack) {
  Ready();
  // Places 0, 1, 2 are a wrong order, so the wrong card and the slid rows are what the panel has
  // to clear away later.
  for (int r = 0; r < 3; ++r) Place(r, r);
  ASSERT_EQ(Tap(At("Validate")), "");
  rt.RunSeconds(5.6);
  ASSERT_EQ(Tap(At("Close/Quiz")), "");
  rt.RunSeconds(0.6);
  ASSERT_TRUE(Shown("/Answers/Other"));
  ASSERT_FALSE(Shown(kPanel));
  // Switching the panel on starts its opening anew, and the single step after it lets the reset
  // take effect before the rows are read.
  Obj(kPanel)->SetActive(true);
  rt.Step();
  for (int r = 0; r < 3; ++r) {
    EXPECT_FLOAT_EQ(RowY(r), kRowY[r]) << r;
    EXPECT_EQ(row(r).chosenNum, -1);
  }
  EXPECT_FALSE(Shown(At("Shield")));
  EXPECT_FALSE(Shown(At("Wrong")));
  EXPECT_FALSE(Shown(At("Validate")));
  EXPECT_FALSE(Shown(At("Close")));
  // RunTo counts from shownAt, the first showing. Adding the time already gone, about 18.3 s,
  // gives the second opening its own full 12.1 s.
  RunTo(rt.time() - shownAt + 12.1);
  for (int r = 0; r < 3; ++r) Place(r, std::vector<int>{2, 0, 1}[r]);
  ASSERT_EQ(Tap(At("Validate")), "");
  // The store was not emptied, so this also shows that a second validation replaces the earlier
  // ABC and its flag 0.
  EXPECT_EQ(store().GetString("Q4"), "CAB");
  EXPECT_EQ(store().GetInt("Q4A"), 1);
}

}  // namespace
}  // namespace quiz_test
