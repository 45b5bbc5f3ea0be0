// The store's accessors and the answer-recording rules, on the memory store.
#include "store/LocalDBManager.h"

#include <gtest/gtest.h>

#include <climits>

#include "launch/CustomDebug.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/local_store.h"
#include "store/LocalDB.h"

using engine::LocalStore;

namespace {

// Gives each test an empty memory store, a device with a settable clock and a record of the debug
// messages. The store and the device are process-wide, so TearDown has to remove them or they
// would carry over into the next test.
class LocalDBManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LocalStore::Install(engine::MakeMemoryStore());
    CustomDebug::SetTestObserver([this](std::string_view m) { debug.emplace_back(m); });
    device = &engine::InstallHeadlessDevice();
    device->SetNow("2026-03-07 09:05");
  }
  void TearDown() override {
    engine::DeviceService::Install(nullptr);
    // The observer captured this fixture and appends to its debug list, so it must be gone before
    // the fixture is destroyed.
    CustomDebug::SetTestObserver(nullptr);
    LocalStore::Install(nullptr);
  }
  LocalStore& store() { return LocalStore::Get(); }
  std::vector<std::string> debug;
  // Borrowed from the installed device service; not to be used after TearDown.
  engine::HeadlessDevice* device = nullptr;
};

TEST(LocalDBTest, MemberNamesAreTheKeysInDeclarationOrder) {
  // A member added to or removed from LocalDB changes this number, and the loop below then covers
  // the new range 0 to count - 1.
  EXPECT_EQ(kLocalDBCount, 32);
  EXPECT_EQ(LocalDBKey(LocalDB::USERNAME), "USERNAME");
  EXPECT_EQ(LocalDBKey(LocalDB::APP_REGISTRO_DATE), "APP_REGISTRO_DATE");
  EXPECT_EQ(LocalDBKey(LocalDB::Q61), "Q61");
  EXPECT_EQ(LocalDBKey(LocalDB::TOTOAL_POINT), "TOTOAL_POINT");
  EXPECT_EQ(LocalDBKey(LocalDB::Tip_Visit_Num), "Tip_Visit_Num");
  EXPECT_EQ(LocalDBKey(LocalDB::PROGRESSED_VIDEO_NUM), "PROGRESSED_VIDEO_NUM");
  // One past the last member has no key: it reads as an empty string instead of indexing out of
  // range.
  EXPECT_EQ(LocalDBKey(static_cast<LocalDB>(kLocalDBCount)), "");
  // Scenes name members: the registered names follow the values.
  auto& names = engine::EnumNames<LocalDB>::names();
  ASSERT_EQ(names.size(), static_cast<size_t>(kLocalDBCount));
  for (int i = 0; i < kLocalDBCount; ++i) EXPECT_EQ(names[static_cast<size_t>(i)], LocalDBKey(static_cast<LocalDB>(i)));
  EXPECT_EQ(engine::EnumNames<LocalDB>::typeName(), "LocalDB");
}

TEST_F(LocalDBManagerTest, AnEmptyStoreReadsAsNoUser) {
  // An absent date reads as "NONE", while the absent profile fields below read as empty strings.
  EXPECT_EQ(LocalDBManager::regdate(), "NONE");
  EXPECT_EQ(LocalDBManager::username(), "");
  EXPECT_EQ(LocalDBManager::lastname(), "");
  EXPECT_EQ(LocalDBManager::email(), "");
  EXPECT_EQ(LocalDBManager::country(), "");
  EXPECT_EQ(LocalDBManager::speciality(), "");
  EXPECT_EQ(LocalDBManager::guideOpendNum(), 0);
  EXPECT_EQ(LocalDBManager::sceneMenuNum(), 0);
  EXPECT_TRUE(store().All().empty()) << "reading writes nothing";
}

TEST_F(LocalDBManagerTest, TheProfileIsStoredUnderItsFiveKeysAndReplaced) {
  LocalDBManager::StoreRegistroInfos("Ana", "Pérez", "ana@example.org", "Spain", "Nurse");
  // The second call changes two of the five values; the size check at the end shows that it
  // overwrites keys and adds none.
  LocalDBManager::StoreRegistroInfos("Ana María", "Pérez", "ana@example.org", "España", "Nurse");
  EXPECT_EQ(store().GetString("USERNAME"), "Ana María");
  EXPECT_EQ(store().GetString("LASTNAME"), "Pérez");
  EXPECT_EQ(store().GetString("EMAIL"), "ana@example.org");
  EXPECT_EQ(store().GetString("COUNTRY"), "España");
  EXPECT_EQ(store().GetString("SPECIALITY"), "Nurse");
  EXPECT_EQ(LocalDBManager::username(), "Ana María");
  EXPECT_EQ(LocalDBManager::country(), "España");
  EXPECT_EQ(store().All().size(), 5u);
}

TEST_F(LocalDBManagerTest, TheGuideCounterCountsFromOne) {
  LocalDBManager::StoreGuideOpenedNumber();
  EXPECT_EQ(LocalDBManager::guideOpendNum(), 1);
  LocalDBManager::StoreGuideOpenedNumber();
  EXPECT_EQ(store().GetInt("GUIDESHOWNUM"), 2);
}

TEST_F(LocalDBManagerTest, TheFirstRegistrationDateStays) {
  LocalDBManager::StoreRegistroDate();
  EXPECT_EQ(LocalDBManager::regdate(), "2026-03-07 09:05");
  // The clock has to move, or a date that was wrongly overwritten would look the same as one that
  // was kept.
  device->SetNow("2026-03-07 09:12");  // minutes later
  LocalDBManager::StoreRegistroDate();
  EXPECT_EQ(LocalDBManager::regdate(), "2026-03-07 09:05");
}

TEST_F(LocalDBManagerTest, AnEmptyOrNoneRegistrationDateIsReplaced) {
  device->SetNow("2031-12-31 23:59");
  // "NONE" is also what regdate() returns for an absent key, so a stored "NONE" counts as not
  // registered yet, just like an empty string.
  for (auto stored : {"NONE", ""}) {
    SCOPED_TRACE(stored);
    store().SetString("APP_REGISTRO_DATE", stored);
    LocalDBManager::StoreRegistroDate();
    EXPECT_EQ(LocalDBManager::regdate(), "2031-12-31 23:59");
  }
}

// Answer n sets bit n of one integer: answer 2 gives 1 << 2 = 4, the same answer again leaves 4,
// and answer 0 adds 1 to make 5.
TEST_F(LocalDBManagerTest, AnswerSetsAccumulateBits) {
  LocalDBManager::StoreChosenAnswer(LocalDB::Q1H, 2);
  EXPECT_EQ(store().GetInt("Q1H"), 4);
  LocalDBManager::StoreChosenAnswer(LocalDB::Q1H, 2);
  EXPECT_EQ(store().GetInt("Q1H"), 4);
  LocalDBManager::StoreChosenAnswer(LocalDB::Q1H, 0);
  EXPECT_EQ(store().GetInt("Q1H"), 5);
  // Three calls give four messages: the repeated answer is reported as already saved and its
  // unchanged value is still logged.
  EXPECT_EQ(debug, (std::vector<std::string>{"Vel Score Q1H Hotspot 4", "This answer is already saved",
                                             "Vel Score Q1H Hotspot 4", "Vel Score Q1H Hotspot 5"}));
}

TEST_F(LocalDBManagerTest, OnlyAnswersZeroToNineAreRecorded) {
  struct Case {
    int ansnum;
    bool stored;
    int32_t value;
  };
  // The bounds are tested from both sides: 9 is stored as 1 << 9 = 512 and 10 is refused. As
  // shifts of a 32-bit integer, 31 would reach the sign bit, and 33 and -1 are not valid counts at
  // all.
  for (auto c : {Case{0, true, 1}, Case{9, true, 512}, Case{10, false, 0}, Case{31, false, 0}, Case{33, false, 0},
                 Case{-1, false, 0}}) {
    SCOPED_TRACE(c.ansnum);
    // Clears what the previous case stored, so that HasKey speaks for this case alone.
    store().DeleteKey("Q8H");
    LocalDBManager::StoreChosenAnswer(LocalDB::Q8H, c.ansnum);
    EXPECT_EQ(store().HasKey("Q8H"), c.stored);
    EXPECT_EQ(store().GetInt("Q8H", 0), c.value);
  }
}

TEST_F(LocalDBManagerTest, AnAnswerUnderAKeyOfAnotherKindIsRefused) {
  store().SetString("EMAIL", "ana@example.org");
  // The first two calls aim at keys that hold no answers. The next two use answer keys with the
  // wrong overload: Q1H takes numbers and Q3 takes text.
  LocalDBManager::StoreChosenAnswer(LocalDB::EMAIL, "B", true);
  LocalDBManager::StoreChosenAnswer(LocalDB::DEVICELOCALE, 2);
  LocalDBManager::StoreChosenAnswer(LocalDB::Q1H, "B", true);
  LocalDBManager::StoreChosenAnswer(LocalDB::Q3, 2);
  // Only the e-mail set above is left, so a refused text answer leaves no correctness flag behind
  // either.
  EXPECT_EQ(store().All().size(), 1u);
  EXPECT_EQ(store().GetString("EMAIL"), "ana@example.org");
}

TEST_F(LocalDBManagerTest, TheLastTextAnswerCountsWithItsFlag) {
  LocalDBManager::StoreChosenAnswer(LocalDB::Q3, "B", false);
  // The flag lives under the question's key plus "A". The default of -1 tells a stored 0, a wrong
  // answer, from a missing key.
  EXPECT_EQ(store().GetInt("Q3A", -1), 0);
  // A later answer replaces both the text and the flag, even when the earlier one was judged
  // differently.
  LocalDBManager::StoreChosenAnswer(LocalDB::Q3, "A", true);
  EXPECT_EQ(store().GetString("Q3"), "A");
  EXPECT_EQ(store().GetInt("Q3A"), 1);
  EXPECT_EQ(debug, (std::vector<std::string>{"Order QuizB", "Vel Score Q3 Answerstr B", "Vel Score Q3 Answer False",
                                             "Order QuizA", "Vel Score Q3 Answerstr A", "Vel Score Q3 Answer True"}));
}

TEST_F(LocalDBManagerTest, ACompletedContentFreezesEveryAnswer) {
  store().SetInt("CONTENT_COMPLETED", 1);
  LocalDBManager::StoreChosenAnswer(LocalDB::Q2H, 3);
  LocalDBManager::StoreChosenAnswer(LocalDB::Q62, "1,2,3", true);
  // The one entry is CONTENT_COMPLETED itself.
  EXPECT_EQ(store().All().size(), 1u) << "not even a missing key is written";
  const std::string frozen = "Content already finished. You cannot save the selected number";
  // The text overload logs its "Order Quiz" line before it checks for completion, so two refused
  // calls leave three messages.
  EXPECT_EQ(debug, (std::vector<std::string>{frozen, "Order Quiz1,2,3", frozen}));

  // Only the value 1 freezes.
  for (int other : {0, 2}) {
    store().SetInt("CONTENT_COMPLETED", other);
    LocalDBManager::StoreChosenAnswer(LocalDB::Q2H, other);
    EXPECT_TRUE(store().HasKey("Q2H")) << other;
  }
}

TEST_F(LocalDBManagerTest, InitQASDeletesTheAnswersButNotTheCompletion) {
  for (LocalDB set : {LocalDB::Q1H, LocalDB::Q2H, LocalDB::Q7H, LocalDB::Q8H})
    LocalDBManager::StoreChosenAnswer(set, 1);
  for (LocalDB text : {LocalDB::Q3, LocalDB::Q4, LocalDB::Q5, LocalDB::Q61, LocalDB::Q62, LocalDB::Q63})
    LocalDBManager::StoreChosenAnswer(text, "x", true);
  store().SetString("USERNAME", "Ana");
  // Has to come after the answers are stored, since a completed content would refuse them.
  store().SetInt("CONTENT_COMPLETED", 1);
  // Four answer sets with one key each, six text answers with two keys each (the text and its
  // flag), the user name and the completion: 4 + 12 + 2 = 18.
  ASSERT_EQ(store().All().size(), 18u);
  LocalDBManager::InitQAS();
  auto left = store().All();
  ASSERT_EQ(left.size(), 2u);
  // USERNAME was written before CONTENT_COMPLETED, so these two checks rely on All() listing
  // entries by key and not by time of writing.
  EXPECT_EQ(left[0].first, "CONTENT_COMPLETED");
  EXPECT_EQ(left[1].first, "USERNAME");
  // InitQAS leaves the completion mark in place, so emptying the answers does not open the content
  // for new ones.
  LocalDBManager::StoreChosenAnswer(LocalDB::Q1H, 1);
  EXPECT_FALSE(store().HasKey("Q1H")) << "answers stay refused after InitQAS";
}

TEST_F(LocalDBManagerTest, TheProgressOnlyGrows) {
  LocalDBManager::Save_Progressed_Video_Num(5);
  // A lower number than the stored 5 is ignored, so going back to an earlier video loses no
  // progress.
  LocalDBManager::Save_Progressed_Video_Num(3);
  EXPECT_EQ(LocalDBManager::sceneMenuNum(), 5);
  LocalDBManager::Save_Progressed_Video_Num(7);
  EXPECT_EQ(store().GetInt("PROGRESSED_VIDEO_NUM"), 7);
  // An absent key reads as 0, so comparing numbers alone would treat 0 as no progress and skip the
  // write. The key's presence has to count as well.
  store().DeleteKey("PROGRESSED_VIDEO_NUM");
  LocalDBManager::Save_Progressed_Video_Num(0);
  EXPECT_TRUE(store().HasKey("PROGRESSED_VIDEO_NUM")) << "an absent key is written even for 0";
}

}  // namespace
