// The statistics board against the local cloud stack: seeded users and country totals, the
// daily recomputation, the figures kept for a board without network, and the bounded repeat of
// the user row.
#include "cloud/ScoreManager.h"
#include "tests/cloud/cloud_fixture.h"

namespace {

using engine::CloudItem;
using Velapp::ScoreManager;

// Wires a ScoreManager by hand to text children of one board, so a test reads the outcome from
// those texts, the local store and the stack's tables. The tests share the order: profile and
// answers first, then Run, then the checks.
class ScoreManagerTest : public cloud_test::CloudFixture {
 protected:
  ScoreManagerTest() {
    auto& root = scene->CreateRoot("Statistics");
    m = &root.AddComponent<ScoreManager>();
    m->scoreboard = &root.CreateChild("Board");
    m->scoreboard->SetActive(false);
    m->dbLoadingUI = &root.CreateChild("Loading");
    m->dbLoadingUI->SetActive(false);
    auto& b = *m->scoreboard;
    m->worldText = &TextAt(b, "World");
    m->countryText = &TextAt(b, "Country");
    m->doctorText = &TextAt(b, "Doctors");
    m->nurseText = &TextAt(b, "Nurses");
    m->totalText = &TextAt(b, "Total");
    m->countryNumberText = &TextAt(b, "Countries");
    m->yourScoreText = &TextAt(b, "You");
    m->failedUI = &b.CreateChild("NotUpdated");
    m->failedUI->SetActive(false);
    m->failedText = &TextAt(*m->failedUI, "Message");
    rt.Step();
  }

  // world, country, doctors, nurses, total, countries, own score
  std::vector<std::string> Figures() {
    // Tests pick figures by position, 0 for the world score and 5 for the number of countries, so
    // a change of this order has to be carried into them.
    return {m->worldText->text(), m->countryText->text(),       m->doctorText->text(),   m->nurseText->text(),
            m->totalText->text(), m->countryNumberText->text(), m->yourScoreText->text()};
  }
  void Run() {
    m->GetScore();
    // A request that is refused at once is no longer busy here, so a hidden indicator is accepted
    // only in that case.
    EXPECT_TRUE(m->dbLoadingUI->activeSelf() || !m->busy());
    // Settle returns once no request is in flight. A repeat that is still waiting out its pause
    // may come later, so tests that count repeats go on stepping after Run.
    Settle();
    EXPECT_FALSE(m->dbLoadingUI->activeSelf()) << "the indicator hides at the end, whatever happened";
    EXPECT_TRUE(m->scoreboard->activeSelf());
  }
  // Marks the first n of six questions as correct, so n must not exceed 6. The own score is the
  // rounded share of the six: 4 gives 66.7, shown as 67, and 3 gives 50.
  void Correct(int n) {
    const LocalDB keys[] = {LocalDB::Q3, LocalDB::Q4, LocalDB::Q5, LocalDB::Q61, LocalDB::Q62, LocalDB::Q63};
    for (int i = 0; i < n; ++i) LocalDBManager::StoreChosenAnswer(keys[i], "A", true);
  }
  // Gives -1 for a key that was never written, which is how the tests tell a missing upload flag
  // from a stored one.
  int Stored(const char* key) { return engine::LocalStore::Get().GetInt(key, -1); }

  ScoreManager* m = nullptr;
};

TEST(ScoreManagerRules, CountsRolesAndNumbers) {
  struct Count {
    int64_t n;
    const char* text;
  };
  // From 1000 on, the count is cut down to whole thousands and not rounded, so 1999 is still "1k".
  for (auto c :
       {Count{0, "0"}, Count{999, "999"}, Count{1000, "1k"}, Count{1234, "1k"}, Count{1999, "1k"}, Count{25000, "25k"}})
    EXPECT_EQ(ScoreManager::CountFormat(c.n), c.text) << c.n;
  struct Role {
    const char* speciality;
    const char* role;
  };
  // Spellings in several languages fold into the two roles that are counted. Any other text here,
  // such as "Pharmacist", comes back as it was.
  for (auto c : {Role{"Doctor", "Doctor"}, Role{"family physician", "Doctor"}, Role{"Médico", "Doctor"},
                 Role{"医生", "Doctor"}, Role{"Nurse", "Nurse"}, Role{"Enfermera", "Nurse"}, Role{"护士", "Nurse"},
                 Role{"Pharmacist", "Pharmacist"}, Role{"", ""}})
    EXPECT_EQ(ScoreManager::RoleOf(c.speciality), c.role) << c.speciality;
  struct Number {
    const char* text;
    std::optional<int32_t> value;
  };
  // The whole text has to be one integer that fits 32 bits. A leading space, a trailing letter, a
  // fraction or 99999999999 gives no value instead of a partial one.
  for (auto c :
       {Number{"75", 75}, Number{"-3", -3}, Number{"0", 0}, Number{"", std::nullopt}, Number{"7.5", std::nullopt},
        Number{" 7", std::nullopt}, Number{"7x", std::nullopt}, Number{"99999999999", std::nullopt}})
    EXPECT_EQ(ScoreManager::ParseNumber(c.text), c.value) << c.text;
}

TEST_F(ScoreManagerTest, ACountryOfAnotherDayIsRecomputedFromItsUsersBeforeTheFiguresShow) {
  // Spain's users: a doctor, a nurse and a role the statistics count as neither.
  Seed("users2", {{"email", "d@es"}, {"role", "Doctor"}, {"score", "80"}, {"country", "Spain"}});
  // With the doctor's 80 this makes Spain's 75. The 90 of the row without a role would raise the
  // mean to 80 if it were counted.
  Seed("users2", {{"email", "n@es"}, {"role", "Nurse"}, {"score", "70"}, {"country", "Spain"}});
  Seed("users2", {{"email", "x@es"}, {"role", ""}, {"score", "90"}, {"country", "Spain"}});
  Seed("users2", {{"email", "f@fr"}, {"role", "Doctor"}, {"score", "10"}, {"country", "France"}});
  // The device's date is 2024-01-01, so this row is a day old and its score of 1 must be replaced.
  // France's row has today's date and keeps its 60, although its only seeded user scored 10.
  Seed("totals", {{"country", "Spain"}, {"date", "2023-12-31"}, {"score", "1"}, {"doctor", "1"}, {"nurse", "0"}});
  Seed("totals", {{"country", "France"}, {"date", "2024-01-01"}, {"score", "60"}, {"doctor", "1233"}, {"nurse", "0"}});
  Seed("totals", {{"country", "Nowhere"}, {"date", "2024-01-01"}, {"score", "lots"}, {"doctor", "1"}, {"nurse", "1"}});
  Profile("me@es", "Spain", "Pharmacist");
  Correct(4);
  Run();

  EXPECT_EQ(Read("totals", {{"country", "Spain"}}),
            (CloudItem{{"country", "Spain"}, {"date", "2024-01-01"}, {"score", "75"}, {"doctor", "1"}, {"nurse", "1"}}))
      << "(80 + 70) / 2: only the rows it counts";
  // World: (75 + 60) / 2; the malformed row is left out and logged.
  EXPECT_EQ(Figures(), (std::vector<std::string>{"67", "75", "1k", "1", "1k", "2", "67"}));
  // Matched as a prefix, because only the start of the logged message is fixed here.
  EXPECT_EQ(Logged("statistics: the totals row of \"Nowhere\"", false), 1);
  // The store keeps the full sums, 1 + 1233 doctors and one nurse more for the total, while the
  // board shows both as "1k".
  EXPECT_EQ(Stored("doctornumber"), 1234);
  EXPECT_EQ(Stored("totalnumber"), 1235);
  EXPECT_EQ(Stored("wwwscore"), 67);
  EXPECT_FALSE(m->failedUI->activeSelf());

  CloudItem me = Read("users2", {{"email", "me@es"}});
  EXPECT_EQ(me["role"], "Pharmacist");
  EXPECT_EQ(me["score"], "67");
  EXPECT_EQ(me["date"], "2024-01-01");
  EXPECT_EQ(me["PhoneSystem"], "Android");
  EXPECT_EQ(Stored("ScoreUploaded"), 1);
  EXPECT_EQ(Stored("QuizDetailUploaded"), 1);
  EXPECT_EQ(Read("quizdetails2", {{"UserID", "me@es"}})["QUIZ7SCORE"], "5");

  // Later that day: the row is read as stored, nothing is recomputed or uploaded again.
  stack.Control("reset");
  // The reset clears the list of requests but keeps the rows. Spain's row now has today's date and
  // both upload flags are set, so only reads remain. The list is compared before any Read, which
  // would add a GetItem of its own.
  Run();
  EXPECT_EQ(Requests(),
            (std::vector<std::string>{"DescribeTable totals", "GetItem totals", "Scan totals", "Scan totals"}))
      << "the scan of three rows spans two answers";
}

TEST_F(ScoreManagerTest, AFirstRequestForACountryPutsItsRowThenShowsTheFigures) {
  struct Case {
    const char* email;
    const char* speciality;
    const char* doctor;
    const char* nurse;
    const char* score;
  };
  // A role that is neither is not counted (nor is its score).
  const Case cases[] = {{"doc@pt", "Doctor", "1", "0", "50"},
                        {"nur@cl", "Enfermero", "0", "1", "50"},
                        {"oth@mx", "Dentist", "0", "0", "0"}};
  Correct(3);
  const char* countries[] = {"Portugal", "Chile", "Mexico"};
  for (int i = 0; i < 3; ++i) {
    Profile(cases[i].email, countries[i], cases[i].speciality);
    // The flag left by the previous profile would hold back this one's user row, which is checked
    // below.
    engine::LocalStore::Get().DeleteKey("ScoreUploaded");
    Run();
    EXPECT_EQ(Read("totals", {{"country", countries[i]}}), (CloudItem{{"country", countries[i]},
                                                                      {"date", "2024-01-01"},
                                                                      {"score", cases[i].score},
                                                                      {"doctor", cases[i].doctor},
                                                                      {"nurse", cases[i].nurse}}))
        << cases[i].speciality;
    EXPECT_EQ(Figures()[5], std::to_string(i + 1));
    EXPECT_EQ(Read("users2", {{"email", cases[i].email}})["country"], countries[i]);
  }
  // The world score is (50 + 50 + 0) / 3, cut to 33: Mexico counts as a country with score 0
  // although its dentist is in neither role.
  EXPECT_EQ(Figures(), (std::vector<std::string>{"33", "0", "1", "1", "2", "3", "50"}));
}

TEST_F(ScoreManagerTest, WithoutNetworkTheBoardShowsTheStoredFiguresWithAMessage) {
  Profile("me@es", "Spain", "Nurse");
  // More faults than the run is expected to use up; the reset after it drops the rest so that the
  // next run can succeed.
  Fail(20, "cut");
  Run();
  stack.Control("reset");
  // Figures that were never kept show as "xx". The own score comes from the local answers, so it
  // is there without network.
  EXPECT_EQ(Figures(), (std::vector<std::string>{"xx", "xx", "xx", "xx", "xx", "xx", "0"}));
  EXPECT_TRUE(m->failedUI->activeSelf());
  EXPECT_NE(m->failedText->text().find("could not be reached"), std::string::npos) << m->failedText->text();
  EXPECT_EQ(m->failedText->text().find("last visit"), std::string::npos) << "nothing was kept to show";

  // A display that worked is what the next failure shows.
  Run();
  auto shown = Figures();
  // The single nurse has no correct answer, so the scores are 0 while the nurse, the total and the
  // country each count 1.
  EXPECT_EQ(shown, (std::vector<std::string>{"0", "0", "0", "1", "1", "1", "0"}));
  EXPECT_FALSE(m->failedUI->activeSelf());
  for (const char* step : {"DescribeTable", "GetItem", "Scan"}) {
    stack.Control("reset");
    // Three faults use up the three attempts of one request. Failing any one of these steps is
    // enough to bring back the whole set of kept figures.
    Fail(3, "500", step, "totals");
    Run();
    EXPECT_EQ(Figures(), shown) << step;
    EXPECT_TRUE(m->failedUI->activeSelf()) << step;
    EXPECT_NE(m->failedText->text().find("last visit"), std::string::npos) << step << m->failedText->text();
  }
}

// Scene settings the cloud client refuses as misuse reach it no further than the board's failure.
TEST_F(ScoreManagerTest, TableSettingsTheClientWouldRefuseFailOnTheBoard) {
  Profile("me@es", "Spain", "Nurse");
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    // Each pass spoils one setting and restores the other two, so a failure belongs to that
    // setting alone. The request list is not reset between passes and must stay empty through all
    // three.
    m->maxScanPages = c == 0 ? 0 : 100;
    m->pkOfusersTb = c == 1 ? "" : "email";
    m->pkOftotalsTb = c == 2 ? "" : "country";
    Run();
    EXPECT_TRUE(m->failedUI->activeSelf());
    EXPECT_EQ(Requests(), std::vector<std::string>{});
  }
}

// The board's words are in the interface language, whichever language the captions were set to.
TEST_F(ScoreManagerTest, AFailureIsSaidInTheInterfaceLanguageNotTheCaptions) {
  Profile("me@es", "Spain", "Nurse");
  // The two settings disagree on purpose: the Spanish message can only come from deviceLang.
  engine::LocalStore::Get().SetString("SAVEDLANGUAGE", "English");
  engine::LocalStore::Get().SetInt("deviceLang", 1);
  Fail(20, "cut");
  Run();
  EXPECT_NE(m->failedText->text().find("no se pudo conectar"), std::string::npos) << m->failedText->text();
}

TEST_F(ScoreManagerTest, AStatisticsTableLargerThanTheLimitIsNotSummedAsWhole) {
  for (const char* c : {"A", "B", "C", "D", "E"})
    Seed("totals", {{"country", c}, {"date", "2024-01-01"}, {"score", "50"}, {"doctor", "1"}, {"nurse", "1"}});
  Profile("me@a", "A", "Doctor");
  // A's row has today's date, so no recomputation is needed and the scan of the totals is what
  // meets the limit. A sum of four rows would look valid, so the board shows no figure at all.
  m->maxScanPages = 2;  // two answers of two rows: four of the five
  Run();
  EXPECT_EQ(Figures()[5], "xx");
  EXPECT_TRUE(m->failedUI->activeSelf());
  m->maxScanPages = 3;
  Run();
  EXPECT_EQ(Figures()[5], "5");
}

TEST_F(ScoreManagerTest, AUserRowThatKeepsFailingIsRepeatedAFewTimesWithPauses) {
  Seed("totals", {{"country", "Spain"}, {"date", "2024-01-01"}, {"score", "60"}, {"doctor", "1"}, {"nurse", "0"}});
  Profile("me@es", "Spain", "Doctor");
  // Far more faults than the nine attempts expected, so no put can succeed by running out of them.
  Fail(100, "500", "PutItem", "users2");
  double started = rt.time();
  Run();
  // Three puts of three attempts each, then it stops until the next request.
  EXPECT_TRUE(RunUntil([&] { return Count("PutItem users2") == 9; }, 120));
  EXPECT_GT(rt.time() - started, 0.4) << "paced";
  // A further minute on the runtime's clock would bring out a tenth attempt if the repeats were
  // not bounded.
  rt.RunSeconds(60);
  Settle();
  EXPECT_EQ(Count("PutItem users2"), 9);
  EXPECT_EQ(Stored("ScoreUploaded"), -1);
  EXPECT_EQ(Figures()[0], "60") << "the figures do not wait for the user row";

  stack.Control("reset");
  // With the flag still unset, a new request starts the puts again, and this time the row is
  // stored.
  Run();
  Settle();
  EXPECT_EQ(Stored("ScoreUploaded"), 1);
  EXPECT_EQ(Read("users2", {{"email", "me@es"}})["role"], "Doctor");
}

TEST_F(ScoreManagerTest, QuizDetailsCountAsUploadedOnceBothRowsAreStoredInEitherOrder) {
  Profile("me@es", "Spain", "Nurse");
  // Covers all three attempts of one put, so quizdetails fails while quizdetails2 is stored in the
  // same run.
  Fail(3, "500", "PutItem", "quizdetails");
  Run();
  EXPECT_EQ(Stored("QuizDetailUploaded"), -1);
  EXPECT_EQ(Read("quizdetails2", {{"UserID", "me@es"}})["QUIZ5ANSWER"], "5");
  stack.Control("reset");
  // Only the missing row is sent, so the success of each row has to be remembered apart from the
  // common flag, which waits for both.
  Run();
  EXPECT_EQ(Stored("QuizDetailUploaded"), 1);
  EXPECT_EQ(Count("PutItem quizdetails2"), 0) << "the stored row is not put again";
  EXPECT_EQ(Read("quizdetails", {{"UserID", "me@es"}})["QUIZDATETIME"], "2024-01-01");
  stack.Control("reset");
  Run();
  EXPECT_EQ(Count("PutItem quizdetails") + Count("PutItem quizdetails2"), 0);
}

TEST_F(ScoreManagerTest, AProfileWithoutCountryWritesNothing) {
  Profile("me@es", "", "Doctor");
  Run();
  // The profile is refused before anything is sent, so not even a read reaches the stack.
  EXPECT_EQ(Requests(), std::vector<std::string>{});
  EXPECT_EQ(Figures()[0], "xx");
  EXPECT_NE(m->failedText->text().find("no e-mail or country"), std::string::npos);
}

}  // namespace
