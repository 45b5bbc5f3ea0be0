// The demo's quizzes as a user meets them: the ward360 executable plays session scripts in the
// packed demo contents (WardRound: single choice, ordering, video answers; Handover: hotspots).
#include "tests/support/exe_fixture.h"

namespace {

class QuizSession : public ExeFixture {
 protected:
  int Play(const char* scene, const char* script) {
    return Ward360(std::string("run --headless --open-scene ") + scene + " --script '" +
                   WARD360_SOURCE_DIR "/tests/quiz/sessions/" + script + "' --data '" + (dir_ / "data").string() +
                   "' --content '" WARD360_DEMO_CONTENT "'");
  }
};

TEST_F(QuizSession, ASingleChoiceAnswerRecordedThenTheNextSegmentAndAPanelShownAgainStartsClean) {
  EXPECT_EQ(Play("WardRound", "single-choice.jsonl"), 0) << Err();
}

TEST_F(QuizSession, NoAnswerWritesNothingAndAWrongOnePlaysTheFeedbackVideo) {
  EXPECT_EQ(Play("WardRound", "feedback.jsonl"), 0) << Err();
}

TEST_F(QuizSession, ACompletedContentKeepsItsAnswerAndShowsTheMarks) {
  EXPECT_EQ(Play("WardRound", "completed.jsonl"), 0) << Err();
}

TEST_F(QuizSession, TheOrderRightThenAnswerVideosOneTappedDuringTheOpening) {
  EXPECT_EQ(Play("WardRound", "ordering.jsonl"), 0) << Err();
}

TEST_F(QuizSession, TheOrderWrongAndARowWithoutAPlace) {
  EXPECT_EQ(Play("WardRound", "ordering-wrong.jsonl"), 0) << Err();
}

TEST_F(QuizSession, HotspotsWatchedMakeTheirAnswerSetOnce) {
  EXPECT_EQ(Play("Handover", "hotspots.jsonl"), 0) << Err();
}

}  // namespace
