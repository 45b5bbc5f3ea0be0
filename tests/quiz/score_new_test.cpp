// The content end: the score board of the six scored questions and the one results row, put
// into the results table of the local cloud stack and read back through its front.
#include <regex>

#include "playback/Main_content.h"
#include "playback/VideoManager.h"
#include "quiz/ScoreNew.h"
#include "tests/cloud/cloud_fixture.h"

namespace {

using engine::CloudItem;

class ScoreNewTest : public cloud_test::CloudFixture {
 protected:
  ScoreNewTest() { Build(); }

  void Build() {
    auto& panel = scene->CreateRoot("EndPanel");
    board = &panel.CreateChild("ScoreBoard");
    board->SetActive(false);
    auto& score = panel.AddComponent<ScoreNew>();
    score.ScoreBoardUI = board;
    score.ScoreText = &TextAt(*board, "Score");
    score.ctext = &TextAt(*board, "Correct");
    score.ictext = &TextAt(*board, "Wrong");
    score.closeBtn = &board->CreateChild("Close");
    score.closeBtn->SetActive(false);
    score.correctAnswerBars.push_back(nullptr);
    score.IncorrectAnswerBars.push_back(nullptr);
    for (int q = 1; q <= 6; ++q) {
      score.correctAnswerBars.push_back(&board->CreateChild("Right" + std::to_string(q)));
      score.IncorrectAnswerBars.push_back(&board->CreateChild("Wrong" + std::to_string(q)));
    }
    score.ScoreBtn = &panel.CreateChild("ScoreButton");
    score.ScoreBtn->SetActive(false);
    score.uploadFailedUI = &board->CreateChild("NotSent");
    score.uploadFailedUI->SetActive(false);
    score.uploadFailedText = &TextAt(*score.uploadFailedUI, "Message");
    s = &score;
    rt.Step();
  }
  // A scene change: the panel goes and a new one starts.
  void Rebuild() {
    for (auto& r : scene->roots()) engine::Destroy(*r);
    rt.Step();
    Build();
  }

  void Answer(LocalDB q, const char* text, bool correct) { LocalDBManager::StoreChosenAnswer(q, text, correct); }
  void FourCorrect() {
    Answer(LocalDB::Q3, "B", true);
    Answer(LocalDB::Q4, "A", false);
    Answer(LocalDB::Q5, "C", true);
    Answer(LocalDB::Q61, "BADC", true);
    Answer(LocalDB::Q62, "E", true);
    LocalDBManager::StoreChosenAnswer(LocalDB::Q7H, 1);
    LocalDBManager::StoreChosenAnswer(LocalDB::Q7H, 3);
    LocalDBManager::StoreChosenAnswer(LocalDB::Q8H, 0);
    LocalDBManager::StoreChosenAnswer(LocalDB::Q8H, 2);
  }
  std::vector<std::string> Board() {
    std::vector<std::string> out{s->ScoreText->text(), s->ctext->text(), s->ictext->text()};
    for (int q = 1; q <= 6; ++q)
      out.push_back(s->correctAnswerBars[q]->activeSelf() && !s->IncorrectAnswerBars[q]->activeSelf() ? "+" : "-");
    return out;
  }
  CloudItem Row(const std::string& email) { return Read("dvktb", {{"email", email}}); }
  bool Uploading() { return s->uploading(); }

  engine::GameObject* board = nullptr;
  ScoreNew* s = nullptr;
};

TEST_F(ScoreNewTest, TheBoardCountsTheSixScoredQuestions) {
  struct Case {
    std::vector<bool> correct;  // Q3 ... Q63; fewer: the rest unanswered
    std::vector<std::string> board;
  };
  const Case cases[] = {
      {{}, {"0", "0", "6", "-", "-", "-", "-", "-", "-"}},
      {{true, false, true, true, true}, {"67", "4", "2", "+", "-", "+", "+", "+", "-"}},
      {{true, true, true, true, true, true}, {"100", "6", "0", "+", "+", "+", "+", "+", "+"}},
      {{false, false, false, false, false, true}, {"17", "1", "5", "-", "-", "-", "-", "-", "+"}},
  };
  const LocalDB keys[] = {LocalDB::Q3, LocalDB::Q4, LocalDB::Q5, LocalDB::Q61, LocalDB::Q62, LocalDB::Q63};
  for (auto& c : cases) {
    LocalDBManager::InitQAS();
    for (size_t i = 0; i < c.correct.size(); ++i) Answer(keys[i], "A", c.correct[i]);
    s->GetScoreBoard();
    EXPECT_EQ(Board(), c.board);
    EXPECT_TRUE(board->activeSelf());
  }
  // Before the content's end nothing is marked completed and no partial row is stored.
  EXPECT_FALSE(s->IsContentCompleted());
  Settle();
  EXPECT_EQ(Requests(), std::vector<std::string>{});
  // The close button follows the board by five seconds.
  EXPECT_FALSE(s->closeBtn->activeSelf());
  rt.RunSeconds(5.1);
  EXPECT_TRUE(s->closeBtn->activeSelf());
}

TEST_F(ScoreNewTest, TheContentEndStoresOneRowWithTheProfileAndEveryAnswer) {
  Profile("ana@example.org", "Spain", "Nurse");
  FourCorrect();
  // The content's controller and its red sphere, hidden and clear until the end.
  auto& red = scene->CreateRoot("RedSphere");
  red.AddComponent<engine::Renderer>();
  engine::SetMaterialAlpha(red, 0);
  red.SetActive(false);
  auto& content = scene->CreateRoot("Content").AddComponent<Main_content>();
  content.redSphere = &red;
  VideoManager::Instance()->main_Content = &content;
  s->ContentEnd();
  EXPECT_EQ(Board(), (std::vector<std::string>{"67", "4", "2", "+", "-", "+", "+", "+", "-"}));
  EXPECT_TRUE(s->IsContentCompleted());
  EXPECT_TRUE(red.activeSelf());
  rt.RunSeconds(0.5);
  EXPECT_FLOAT_EQ(engine::GetMaterialAlpha(red), 1);
  s->GetScoreBoard();  // a second tap while the first upload runs starts none
  Settle();
  EXPECT_EQ(Logged("Insert Successfully"), 1);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"DescribeTable dvktb", "GetItem dvktb", "PutItem dvktb"}));

  CloudItem row = Row("ana@example.org");
  ASSERT_TRUE(std::regex_match(row["END DATE"], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d)"))) << row["END DATE"];
  ASSERT_TRUE(std::regex_match(row["RegistreDate"], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d)")));
  row.erase("END DATE");
  row.erase("RegistreDate");
  EXPECT_EQ(row, (CloudItem{{"email", "ana@example.org"},
                            {"FullName", "LopezAna"},
                            {"Country", "Spain"},
                            {"Background", "Nurse"},
                            {"Q1H", "NONE"},
                            {"Q2H", "NONE"},
                            {"Q3", "B"},
                            {"Q4", "A"},
                            {"Q5", "C"},
                            {"Q61", "BADC"},
                            {"Q62", "E"},
                            {"Q63", "NONE"},
                            {"Q7H", "AC"},
                            {"Q8H", "XB"},
                            {"TOTALPOINT", "4"},
                            {"PhoneSystem", "ANDROID"},
                            {"DeviceModel", "ward360 headless device"},
                            {"DeviceOS", "Linux (headless)"}}));

  // Another completion, on this device or another, finds the row and leaves it as it is.
  stack.Control("reset");
  Rebuild();
  EXPECT_TRUE(s->ScoreBtn->activeSelf()) << "the score button of a completed content";
  Answer(LocalDB::Q4, "B", true);  // frozen: refused by the store
  s->ContentEnd();
  Settle();
  EXPECT_EQ(Logged("Already Registered!"), 1);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"DescribeTable dvktb", "GetItem dvktb"}));
  EXPECT_EQ(Row("ana@example.org")["Q4"], "A");
  EXPECT_FALSE(s->uploadFailedUI->activeSelf());
}

TEST_F(ScoreNewTest, ARowThatCouldNotBeSentIsKeptAndSentLater) {
  Profile("ben@example.org", "Chile", "Doctor");
  FourCorrect();
  Fail(3, "cut");  // no network at the end: every attempt of the first request is cut
  s->ContentEnd();
  Settle();
  EXPECT_EQ(Board()[0], "67") << "the board needs no network";
  EXPECT_TRUE(s->uploadFailedUI->activeSelf());
  EXPECT_NE(s->uploadFailedText->text().find("kept on this phone"), std::string::npos) << s->uploadFailedText->text();
  EXPECT_TRUE(Row("ben@example.org").empty());

  // The retry button sends the same row.
  s->RetryUpload();
  Settle();
  EXPECT_FALSE(s->uploadFailedUI->activeSelf());
  EXPECT_EQ(Row("ben@example.org")["TOTALPOINT"], "4");
}

TEST_F(ScoreNewTest, ALaterDisplaySendsTheRowAndAFailedConditionIsAlreadyRegistered) {
  Profile("cai@example.org", "China", "Nurse");
  FourCorrect();
  Fail(3, "500", "PutItem");
  s->ContentEnd();
  Settle();
  EXPECT_TRUE(s->uploadFailedUI->activeSelf());
  EXPECT_TRUE(Row("cai@example.org").empty());
  // The next display, in a later run, writes it.
  Rebuild();
  s->GetScoreBoard();
  Settle();
  EXPECT_EQ(Row("cai@example.org")["Q7H"], "AC");
  stack.Control("reset");

  // Another device stores its row between this one's check and put: the condition keeps it.
  LocalDBManager::StoreRegistroInfos("Dan", "Wu", "dan@example.org", "China", "Nurse");
  stack.Control("faults", nlohmann::json::array({{{"kind", "delay"}, {"target", "PutItem"}, {"ms", 1500}}}));
  s->GetScoreBoard();
  ASSERT_TRUE(RunUntil([&] { return Count("PutItem dvktb") == 1; }));
  Seed("dvktb", {{"email", "dan@example.org"}, {"Q3", "other device"}});
  Settle();
  EXPECT_EQ(Row("dan@example.org")["Q3"], "other device");
  EXPECT_EQ(Logged("Already Registered!"), 1);
  EXPECT_FALSE(s->uploadFailedUI->activeSelf()) << "nothing is left to send";
}

TEST_F(ScoreNewTest, ARunKilledDuringTheUploadEndsWithExactlyOneRow) {
  Profile("eva@example.org", "Peru", "Doctor");
  FourCorrect();
  // The put reaches the service, and the run ends before its answer.
  stack.Control("faults", nlohmann::json::array({{{"kind", "delay"}, {"target", "PutItem"}, {"ms", 1500}}}));
  s->ContentEnd();
  ASSERT_TRUE(RunUntil([&] { return Count("PutItem dvktb") == 1; }));
  engine::CloudTables::Install(nullptr);  // the process dies: its client and requests go
  Rebuild();
  InstallClient();
  EXPECT_TRUE(s->IsContentCompleted());
  s->GetScoreBoard();
  Settle();
  auto rows = All("dvktb");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["email"], "eva@example.org");
  EXPECT_EQ(Logged("Already Registered!") + Logged("Insert Successfully"), 1);
}

TEST_F(ScoreNewTest, AProfileWithoutEmailSendsNothingAndSaysWhy) {
  Profile("", "Spain", "Nurse");
  s->ContentEnd();
  Settle();
  EXPECT_EQ(Requests(), std::vector<std::string>{});
  EXPECT_TRUE(s->uploadFailedUI->activeSelf());
  EXPECT_NE(s->uploadFailedText->text().find("no e-mail"), std::string::npos);
}

}  // namespace
