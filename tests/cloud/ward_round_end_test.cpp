// The ward round's end as a trainee meets it in the packed demo content: the quizzes answered,
// the score board over the end panel, and the results row in the local cloud stack.
#include "tests/support/cloud_exe_fixture.h"

namespace {

class WardRoundEnd : public CloudExeFixture {
 protected:
  // The quizzes answered to the end panel, then the end's own steps.
  int Play(const char* end) {
    auto session = [](const char* name) {
      return Slurp(std::filesystem::path(WARD360_SOURCE_DIR "/tests/cloud/sessions") / name);
    };
    Write("script.jsonl", session("ward-round-answers.jsonl") + session(end));
    return Ward360("run --headless --open-scene WardRound --script '" + Path("script.jsonl") + "' --data '" +
                   Path("data") + "' --content '" WARD360_DEMO_CONTENT "' --settings '" + Path("settings.json") + "'");
  }
  void ExpectTheRowOfTheAnswers() {
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["email"], "ana.garcia@example.org");
    EXPECT_EQ(rows[0]["Country"], "Spain");
    EXPECT_EQ(rows[0]["Q3"], "B");
    EXPECT_EQ(rows[0]["Q4"], "ABC");
    EXPECT_EQ(rows[0]["Q5"], "NONE");
    EXPECT_EQ(rows[0]["Q1H"], "X");  // the first video answer is bit 0
    EXPECT_EQ(rows[0]["TOTALPOINT"], "1");
  }

};

TEST_F(WardRoundEnd, TheBoardShowsTheQuizzesAnswersAndTheRowGoesToTheTable) {
  ASSERT_EQ(Play("sent.jsonl"), 0) << Err();
  ExpectTheRowOfTheAnswers();
}

TEST_F(WardRoundEnd, AnUnreachableServiceShowsTheMessageAndRetrySendsTheRow) {
  nlohmann::json cuts = nlohmann::json::array();
  for (int i = 0; i < 3; ++i) cuts.push_back({{"kind", "cut"}, {"target", "DescribeTable"}});
  stack.Control("faults", cuts);
  ASSERT_EQ(Play("not-sent.jsonl"), 0) << Err();
  ExpectTheRowOfTheAnswers();
}

}  // namespace
