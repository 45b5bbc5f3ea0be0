// Texts and images picked by the interface language when a scene starts, and the shared
// translator that publishes the number of the saved language.
#include <gtest/gtest.h>

#include "languages/TextLangItem.h"
#include "languages/UILanguages.h"
#include "languages/UILanguagesv2.h"
#include "platform/widgets.h"
#include "tests/languages/lang_fixture.h"

namespace lang_test {
namespace {

// Each sprite is registered under its own key before a scene loads, so scene text can refer to it
// by that key and a test can tell from the key which sprite an Image ended up with.
class LocalizedTest : public LangFixture {
 protected:
  LocalizedTest() {
    for (auto* key : {"pic/en", "pic/es", "pic/zh", "pic/scene"}) {
      auto s = std::make_shared<engine::Sprite>();
      s->key = key;
      rt.AddAsset(key, s);
    }
  }
  // A text "Scene" in font size 30 with the given entries, flag and font size.
  engine::Scene& TextScene(const std::string& langs, const std::string& extra = "") {
    // Both arguments are pasted into the JSON as they stand: langs must be a whole array, and
    // extra is either empty or starts with a comma, as in `, "flag": true`.
    return Load(R"({"scene": "T", "objects": [{"name": "Label", "components": [
      {"type": "Text", "fields": {"text": "Scene", "fontSize": 30}},
      {"type": "TextLangItem", "fields": {"langs": )" + langs + extra + "}}]}]}");
  }
  // Looked up afresh on each call, because every Load brings in a new scene and a pointer kept
  // from the one before would not belong to it.
  engine::Text* Label() { return rt.FindPath("/Label")->GetComponent<engine::Text>(); }
  const engine::Sprite* SpriteOf(const char* path) { return rt.FindPath(path)->GetComponent<engine::Image>()->sprite(); }
};

// The stored number is the index into langs, and an absent number counts as 0. With flag set,
// number 1 shrinks the text from 30 to 25, or to fontSz where that is given (22 here); numbers 0
// and 2 keep 30 even with the flag.
TEST_F(LocalizedTest, ATextShowsTheEntryOfTheInterfaceLanguageAndOnlySpanishMayResize) {
  struct Case {
    std::optional<int> locale;
    const char* langs;
    const char* extra;
    const char* text;
    int fontSize;
  } cases[] = {
      {std::nullopt, R"(["Hello", "Hola", "你好"])", "", "Hello", 30},
      {0, R"(["Hello", "Hola", "你好"])", R"(, "flag": true)", "Hello", 30},
      {1, R"(["Hello", "Hola", "你好"])", "", "Hola", 30},
      {1, R"(["Hello", "Hola", "你好"])", R"(, "flag": true)", "Hola", 25},
      {1, R"(["Hello", "Hola", "你好"])", R"(, "flag": true, "fontSz": 22)", "Hola", 22},
      {2, R"(["Hello", "Hola", "你好"])", R"(, "flag": true)", "你好", 30},
      {1, R"(["Hello", "", "你好"])", R"(, "flag": true)", "Scene", 30},  // empty: the scene's text, size kept
      {2, R"(["Hello", "Hola"])", "", "Scene", 30},                       // missing entry
      {7, R"(["Hello", "Hola", "你好"])", "", "Scene", 30},              // a number outside the table
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.langs) + c.extra + " @" + (c.locale ? std::to_string(*c.locale) : "absent"));
    // Removes the number left by the previous case; without this a nullopt case placed after
    // another would read the old number instead of an absent key.
    store().DeleteAll();
    if (c.locale) store().SetInt("DEVICELOCALE", *c.locale);
    TextScene(c.langs, c.extra);
    EXPECT_EQ(Label()->text(), c.text);
    EXPECT_EQ(Label()->fontSize(), c.fontSize);
  }
}

// The saved name says Spanish, yet the text comes out in English because only DEVICELOCALE counts
// here. Storing 2 after the start leaves the label alone, even over three more frames, so a change
// of language does not reach a TextLangItem that has already started.
TEST_F(LocalizedTest, TextsAreAppliedOnceAtTheStartAndTheLocaleNotTheSavedNameDecides) {
  store().SetString("SAVEDLANGUAGE", "Español");
  TextScene(R"(["Hello", "Hola", "你好"])");
  EXPECT_EQ(Label()->text(), "Hello");  // DEVICELOCALE absent
  store().SetInt("DEVICELOCALE", 2);
  rt.RunFrames(3);
  EXPECT_EQ(Label()->text(), "Hello");
}

TEST_F(LocalizedTest, GroupsOfTextsAndImagesFollowTheStoredNumberAndKeepWhatTheyCannotReplace) {
  // Several kinds of gap are built in. The null entries in uiTexts and uiImages must be passed
  // over without stopping their neighbours. C has an empty Spanish text, Short has two sprites for
  // three languages, and Holes has null in place of its second and third sprite.
  const std::string scene = R"({"scene": "U", "objects": [
    {"name": "A", "components": [{"type": "Text", "fields": {"text": "a"}}]},
    {"name": "B", "components": [{"type": "Text", "fields": {"text": "b"}}]},
    {"name": "C", "components": [{"type": "Text", "fields": {"text": "c"}}]},
    {"name": "Flag", "components": [{"type": "Image", "fields": {"sprite": "pic/scene"}}]},
    {"name": "Short", "components": [{"type": "Image", "fields": {"sprite": "pic/scene"}}]},
    {"name": "Holes", "components": [{"type": "Image", "fields": {"sprite": "pic/scene"}}]},
    {"name": "UI", "components": [{"type": "UILanguages", "fields": {
      "elems": [{"uiTexts": [{"ref": "/A"}, {"ref": "/B"}, null], "langs": ["Start", "Empezar", "开始"]},
                {"uiTexts": [{"ref": "/C"}], "langs": ["Stop", "", "停止"]}],
      "spritelems": [{"uiImages": [{"ref": "/Flag"}], "refSprites": ["pic/en", "pic/es", "pic/zh"]},
                     {"uiImages": [{"ref": "/Short"}, null], "refSprites": ["pic/en", "pic/es"]},
                     {"uiImages": [{"ref": "/Holes"}], "refSprites": ["pic/en", null, null]}]}}]}]})";
  // Where the list offers nothing for the number, the element keeps what the scene gave it: at 1,
  // C stays "c" and Holes stays "pic/scene", while A, B and Flag in the same component still
  // change.
  struct Case {
    int locale;
    const char *ab, *c, *flag, *shortSprite, *holes;
  } cases[] = {
      {0, "Start", "Stop", "pic/en", "pic/en", "pic/en"},
      {1, "Empezar", "c", "pic/es", "pic/es", "pic/scene"},
      {2, "开始", "停止", "pic/zh", "pic/scene", "pic/scene"},  // two sprites: untouched for Chinese
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // Emptied for each case, so the log counts after the loop cover only the last load, the one
    // with locale 2.
    logs.clear();
    store().SetInt("DEVICELOCALE", c.locale);
    Load(scene);
    for (auto* p : {"/A", "/B"}) EXPECT_EQ(rt.FindPath(p)->GetComponent<engine::Text>()->text(), c.ab);
    EXPECT_EQ(rt.FindPath("/C")->GetComponent<engine::Text>()->text(), c.c);
    EXPECT_EQ(SpriteOf("/Flag")->key, c.flag);
    EXPECT_EQ(SpriteOf("/Short")->key, c.shortSprite);
    EXPECT_EQ(SpriteOf("/Holes")->key, c.holes);
    EXPECT_EQ(rt.FindPath("/UI")->GetComponent<UILanguages>()->LangNum, c.locale);
  }
  EXPECT_EQ(LogCount("LangNums 2 2 "), 1);
  EXPECT_EQ(LogCount("app added 2"), 1);
}

// Three sources disagree on purpose: the device is French, which would give 0, the saved name
// gives 1, and DEVICELOCALE is absent. A published 1 can therefore only come from the saved name.
TEST_F(LocalizedTest, TheSharedTranslatorRegistersOnceAndPublishesTheSavedLanguage) {
  device->SetSystemLanguage(engine::SystemLanguage::French);
  store().SetString("SAVEDLANGUAGE", "Español");
  Load(R"({"scene": "V", "objects": [
    {"name": "First", "components": [{"type": "UILanguagesv2"}]},
    {"name": "Label", "components": [{"type": "Text", "fields": {"text": "Scene"}},
                                     {"type": "TextLangItem", "fields": {"langs": ["Hello", "Hola", "你好"]}}]}]})");
  EXPECT_EQ(store().GetInt("deviceLang", -1), 1);
  EXPECT_FALSE(store().HasKey("DEVICELOCALE"));  // the translator does not write the interface language
  // TextLangItem reads DEVICELOCALE, which is absent, so the label is English although the
  // translator in the same scene has published 1.
  EXPECT_EQ(Label()->text(), "Hello");

  auto* first = rt.FindPath("/First")->GetComponent<UILanguagesv2>();
  ASSERT_EQ(UILanguagesv2::Instance(), first);
  // A second one created later removes itself at the end of its frame, after publishing.
  store().SetString("SAVEDLANGUAGE", "中文");
  // The new component works out its number and publishes it during AddComponent, so both checks
  // below hold before any frame has run.
  auto& second = rt.activeScene()->CreateRoot("Second").AddComponent<UILanguagesv2>();
  EXPECT_EQ(second.LangNum, 2);
  EXPECT_EQ(store().GetInt("deviceLang", -1), 2);
  rt.Step();
  // Only the component goes; the object named Second is still found by its path.
  EXPECT_EQ(rt.FindPath("/Second")->GetComponent<UILanguagesv2>(), nullptr);
  EXPECT_EQ(UILanguagesv2::Instance(), first);
  EXPECT_EQ(rt.FindObjectsOfType<UILanguagesv2>(true).size(), 1u);

  // The saved name is 中文 by now, but the first instance still holds the 1 it took at its start,
  // hence "Hola" and not "你好".
  first->DisplayUI();  // retranslates with its own number (Spanish), without resizing
  EXPECT_EQ(Label()->text(), "Hola");
}

TEST_F(LocalizedTest, TheSharedInstanceIsMadeOnDemandAndDoesNotOutliveItsScene) {
  Load(R"({"scene": "W", "objects": [{"name": "Label", "components": [{"type": "Text"}]}]})");
  // The scene has no translator, so this call creates one; the next call has to return the same
  // object and not make another.
  auto* made = UILanguagesv2::Instance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(UILanguagesv2::Instance(), made);
  EXPECT_EQ(made->LangNum, 0);  // a French device without a saved name: English
  EXPECT_EQ(store().GetInt("deviceLang", -1), 0);

  // Were the earlier instance still registered, the one on Other would count as a second and
  // remove itself, as Second does in the test above.
  Load(R"({"scene": "X", "objects": [{"name": "Other", "components": [{"type": "UILanguagesv2"}]}]})");
  auto* other = rt.FindPath("/Other")->GetComponent<UILanguagesv2>();
  EXPECT_EQ(UILanguagesv2::Instance(), other);  // the old scene's instance went with it
}

}  // namespace
}  // namespace lang_test
