// Language names, numbers and the device's language.
#include <gtest/gtest.h>

#include "languages/LangHelper.h"
#include "tests/languages/lang_fixture.h"

namespace lang_test {
namespace {

using engine::SystemLanguage;

// The three Chinese values fold into one name and Spanish keeps its own. The rest of the table,
// Catalan and Unknown included, ends in English.
TEST(LangHelperNames, SystemLanguagesMapToTheThreeCanonicalNames) {
  struct Case {
    SystemLanguage lang;
    const char* name;
  } cases[] = {
      {SystemLanguage::Chinese, "Chinese"},        {SystemLanguage::ChineseSimplified, "Chinese"},
      {SystemLanguage::ChineseTraditional, "Chinese"}, {SystemLanguage::English, "English"},
      {SystemLanguage::Spanish, "Spanish"},        {SystemLanguage::French, "English"},
      {SystemLanguage::Catalan, "English"},        {SystemLanguage::Unknown, "English"},
  };
  for (auto& c : cases)
    EXPECT_EQ(LangHelper::GetstringFromsystemLanguage(c.lang), c.name) << engine::SystemLanguageName(c.lang);
}

// Names are matched exactly: lower-case "english" gets 1 like any unknown name, and so does the
// empty text. A 1 alone therefore does not prove that a Spanish name was saved.
TEST(LangHelperNames, EveryNameHasOneNumberAndUnknownNamesCountAsSpanish) {
  struct Case {
    const char* name;
    int number;
  } cases[] = {
      {"English", 0}, {"Inglés", 0}, {"英语", 0},  {"Spanish", 1},          {"Español", 1},
      {"西班牙文", 1}, {"Chinese", 2}, {"Chino", 2}, {"Traditional Chinese", 2}, {"中文", 2},
      {"Deutsch", 1}, {"english", 1}, {"", 1},
  };
  for (auto& c : cases) EXPECT_EQ(LangHelper::LanguageNumberOf(c.name), c.number) << c.name;
}

using LangHelperTest = LangFixture;

TEST_F(LangHelperTest, WithoutASavedNameTheDeviceDecidesAndSavingWinsFromThenOn) {
  device->SetSystemLanguage(SystemLanguage::ChineseTraditional);
  EXPECT_EQ(LangHelper::GetSavedLanguage(), "Chinese");
  EXPECT_EQ(LangHelper::GetSavedLanguageNumber(), 2);
  // Both getters above ask the device while no name is stored, and each logs the line once.
  EXPECT_EQ(LogCount("Current Local LanguageChineseTraditional"), 2);
  EXPECT_FALSE(LangHelper::GetCurSelectedLanguage().has_value());
  // Reading the fallback stores nothing, so the device goes on deciding until SaveLanguage is
  // called.
  EXPECT_FALSE(store().HasKey("SAVEDLANGUAGE"));

  // Saving sets the stored name and the selected name together, and keeps the spelling as given:
  // "Español" is not turned into "Spanish".
  LangHelper::SaveLanguage("Español");
  EXPECT_EQ(store().GetString("SAVEDLANGUAGE"), "Español");
  EXPECT_EQ(LangHelper::GetCurSelectedLanguage(), "Español");
  EXPECT_EQ(LangHelper::GetSavedLanguage(), "Español");
  EXPECT_EQ(LangHelper::GetSavedLanguageNumber(), 1);

  store().SetString("SAVEDLANGUAGE", "");  // an empty saved name is still a saved name
  EXPECT_EQ(LangHelper::GetSavedLanguage(), "");
}

}  // namespace
}  // namespace lang_test
