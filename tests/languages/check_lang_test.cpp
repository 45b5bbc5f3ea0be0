// The language screen in both layouts: filling, presetting, keeping the twins in step, saving.
#include <gtest/gtest.h>

#include "delivery/UpdateDownloader.h"
#include "languages/CheckLang.h"
#include "platform/widgets.h"
#include "tests/delivery/fake_asset_delivery.h"
#include "tests/languages/lang_fixture.h"

namespace lang_test {
namespace {

using engine::SystemLanguage;

// Both layouts' controls, bound to the controller as the main scene binds them.
std::string ScreenScene(bool withDownloader, bool catalogViewer = false) {
  // Builds one canvas as JSON. Each control's event targets the single CheckLang on /Screen, and
  // the dropdown and the toggle pass themselves along, so the controller can tell which twin
  // changed and bring the other into step.
  auto twin = [](const std::string& canvas) {
    std::string p = "/" + canvas + "/Lang";
    return R"({"name": ")" + canvas + R"(", "components": [{"type": "Canvas"}], "children": [{"name": "Lang", "children": [
      {"name": "Dropdown", "components": [{"type": "Dropdown", "fields": {"captionText": {"ref": ")" + p + R"(/Dropdown/Label"},
        "onValueChanged": [{"target": "/Screen", "component": "CheckLang", "op": "LanguageDropDownChanged", "arg": {"ref": ")" + p + R"(/Dropdown"}}]}}],
       "children": [{"name": "Label", "components": [{"type": "Text"}]}]},
      {"name": "Captions", "components": [{"type": "Toggle", "fields": {
        "onValueChanged": [{"target": "/Screen", "component": "CheckLang", "op": "subToggleChanged", "arg": {"ref": ")" + p + R"(/Captions"}}]}}]},
      {"name": "Select", "components": [{"type": "Button", "fields": {
        "onClick": [{"target": "/Screen", "component": "CheckLang", "op": "selectbtn_click"}]}}]}]}]})";
  };
  // Starts with a comma because it is appended after the last field. The Launcher object exists
  // either way; without this field CheckLang simply has no downloader bound.
  std::string downloader = withDownloader ? R"(, "updateDownloader": {"ref": "/Launcher"})" : "";
  return R"({"scene": "Main", "objects": [
    {"name": "Launcher", "components": [{"type": "UpdateDownloader", "fields": {"scene_catalog_viewer_level": {"asset": "CatalogViewer"}}}]},
    {"name": "Screen", "components": [{"type": "CheckLang", "fields": {
      "lang_dropdown": {"ref": "/Canvas/Lang/Dropdown"}, "lang_dropdown_land": {"ref": "/CanvasLand/Lang/Dropdown"},
      "subtitle_toggle": {"ref": "/Canvas/Lang/Captions"}, "subtitle_toggle_land": {"ref": "/CanvasLand/Lang/Captions"},
      "detailsublang": {"ref": "/Screen/Detail"}, "isThisCatalogViewer": )" +
         std::string(catalogViewer ? "true" : "false") + downloader + R"(}}],
     "children": [{"name": "Detail", "components": [{"type": "Text", "fields": {"text": "-"}}]}]},
    )" + twin("Canvas") + ",\n" + twin("CanvasLand") + "]}";
}

// Loads the language screen with both layouts and a fake asset delivery, so a test can act on one
// twin and read both. Options(), Caption() and CaptionsOn() fail when the twins differ.
class CheckLangTest : public LangFixture {
 protected:
  CheckLangTest() {
    auto fake = std::make_unique<delivery_test::FakeAssetDelivery>();
    // The raw pointer is taken before Install() receives the ownership; it is valid until the
    // destructor uninstalls the fake.
    assets = fake.get();
    engine::AssetDelivery::Install(std::move(fake));
  }
  ~CheckLangTest() override { engine::AssetDelivery::Install(nullptr); }
  // Appends the new scene's controls to the two vectors. A test that opens twice must clear them
  // first, or indexes 0 and 1 still point at the controls of the earlier scene.
  void Open(bool withDownloader = false, bool catalogViewer = false) {
    Load(ScreenScene(withDownloader, catalogViewer));
    lang = rt.activeScene()->FindPath("/Screen")->GetComponent<CheckLang>();
    for (auto* c : {"/Canvas", "/CanvasLand"}) {
      auto* o = rt.FindPath(std::string(c) + "/Lang");
      dropdowns.push_back(o->FindChild("Dropdown")->GetComponent<engine::Dropdown>());
      toggles.push_back(o->FindChild("Captions")->GetComponent<engine::Toggle>());
    }
  }
  std::string Detail() { return rt.FindPath("/Screen/Detail")->GetComponent<engine::Text>()->text(); }
  // Both layouts show the same list and choice; returns the portrait one's.
  std::vector<std::string> Options() {
    EXPECT_EQ(dropdowns[0]->options(), dropdowns[1]->options());
    EXPECT_EQ(dropdowns[0]->value(), dropdowns[1]->value());
    return dropdowns[0]->options();
  }
  std::string Caption() {
    EXPECT_EQ(dropdowns[0]->captionString(), dropdowns[1]->captionString());
    return dropdowns[0]->captionString();
  }
  bool CaptionsOn() {
    EXPECT_EQ(toggles[0]->isOn(), toggles[1]->isOn());
    return toggles[0]->isOn();
  }

  delivery_test::FakeAssetDelivery* assets = nullptr;
  CheckLang* lang = nullptr;
  std::vector<engine::Dropdown*> dropdowns;
  std::vector<engine::Toggle*> toggles;
};

// A saved name outranks the device and sets both the list language and the choice: "Chino" is
// Chinese, so the list appears in Chinese with 中文 chosen. An empty name counts as none saved, and
// a device language without a list, such as French, gets English. An unknown name such as
// "Deutsch" gives the English list without a preselection, even on a Chinese device.
TEST_F(CheckLangTest, TheListLanguageAndTheChoiceFollowTheSavedNameOrTheDevice) {
  struct Case {
    SystemLanguage device;
    const char* saved;  // null: none saved
    std::vector<std::string> options;
    const char* caption;
    const char* detail;  // "-": nothing was preselected
  } cases[] = {
      {SystemLanguage::French, nullptr, {"English", "Spanish", "Chinese"}, "English", "English"},
      {SystemLanguage::ChineseTraditional, nullptr, {"英语", "西班牙文", "中文"}, "中文", "中文"},
      {SystemLanguage::Spanish, nullptr, {"Inglés", "Español", "Chino"}, "Español", "Español"},
      {SystemLanguage::English, "Español", {"Inglés", "Español", "Chino"}, "Español", "Español"},
      {SystemLanguage::English, "Chino", {"英语", "西班牙文", "中文"}, "中文", "中文"},
      {SystemLanguage::Spanish, "英语", {"English", "Spanish", "Chinese"}, "English", "English"},
      {SystemLanguage::Chinese, "Deutsch", {"English", "Spanish", "Chinese"}, "English", "-"},
      {SystemLanguage::Spanish, "", {"Inglés", "Español", "Chino"}, "Español", "Español"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(engine::SystemLanguageName(c.device)) + " / " + (c.saved ? c.saved : "none"));
    store().DeleteAll();
    // Null leaves the key absent, which is a different case from the row that saves an empty name.
    if (c.saved) store().SetString("SAVEDLANGUAGE", c.saved);
    device->SetSystemLanguage(c.device);
    dropdowns.clear();
    toggles.clear();
    Open();
    lang->LanguageScreen();
    EXPECT_EQ(Options(), c.options);
    EXPECT_EQ(Caption(), c.caption);
    // The scene starts this text as "-", so finding it unchanged means no choice was written.
    EXPECT_EQ(Detail(), c.detail);
  }
}

// What is saved is the name as displayed, so its spelling depends on the list language, while the
// number is the row: picking row 2 of the Spanish list saves "Chino" and 2, and 中文 in the Chinese
// list also gives 2.
TEST_F(CheckLangTest, ConfirmingSavesTheShownNameItsNumberAndTheCaptionChoice) {
  struct Case {
    SystemLanguage device;
    int pick;  // -1: keep the preset choice
    bool captions;
    const char* saved;
    int number;
  } cases[] = {
      {SystemLanguage::French, -1, false, "English", 0},
      {SystemLanguage::ChineseTraditional, -1, true, "中文", 2},
      {SystemLanguage::Spanish, 2, true, "Chino", 2},
      {SystemLanguage::English, 1, false, "Spanish", 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(engine::SystemLanguageName(c.device));
    store().DeleteAll();
    device->SetSystemLanguage(c.device);
    dropdowns.clear();
    toggles.clear();
    Open();
    lang->LanguageScreen();
    if (c.pick >= 0) {
      // An empty answer means the control accepted the action. Acting on the landscape twin shows
      // that changes also travel towards the portrait one.
      ASSERT_EQ(engine::ChooseByUser(*dropdowns[1], c.pick), "");  // on the landscape twin
    }
    ASSERT_EQ(engine::SetToggleByUser(*toggles[1], c.captions), "");
    EXPECT_EQ(CaptionsOn(), c.captions);
    // Called directly: this saves the choice, whereas the Select button runs selectbtn_click,
    // which can also move on.
    lang->acceptbtn_click();
    EXPECT_EQ(store().GetString("SAVEDLANGUAGE"), c.saved);
    EXPECT_EQ(LangHelper::GetCurSelectedLanguage(), c.saved);
    EXPECT_EQ(store().GetInt("DEVICELOCALE", -1), c.number);
    EXPECT_EQ(store().GetInt("IS_SUBTITLE_ON", -1), c.captions ? 1 : 0);
    EXPECT_EQ(LogCount(std::string("Saved caption") + c.saved + " " + (c.captions ? "True" : "False")), 1);
  }
  EXPECT_TRUE(assets->sceneLoads.empty());  // accepting stays on the screen
}

TEST_F(CheckLangTest, FillingTwiceKeepsThreeOptionsAndTheNamesStayInTheOpeningListLanguage) {
  device->SetSystemLanguage(SystemLanguage::Spanish);
  Open();
  lang->LanguageScreen();
  ASSERT_EQ(engine::ChooseByUser(*dropdowns[0], 2), "");
  lang->acceptbtn_click();  // saves "Chino"
  EXPECT_EQ(Options(), (std::vector<std::string>{"Inglés", "Español", "Chino"}));  // names do not change
  // Reopening reads the saved "Chino" and switches the list to Chinese; accepting alone had left
  // the names as they were.
  lang->LanguageScreen();
  EXPECT_EQ(Options(), (std::vector<std::string>{"英语", "西班牙文", "中文"}));
  EXPECT_EQ(Caption(), "中文");
  lang->LanguageScreen();
  // A refill replaces the options; appending would give six here.
  EXPECT_EQ(dropdowns[0]->options().size(), 3u);
  EXPECT_EQ(dropdowns[1]->options().size(), 3u);
  EXPECT_EQ(dropdowns[1]->value(), 2);
}

// Only a stored 1 turns captions on; an absent key, 0 and even 2 leave them off.
TEST_F(CheckLangTest, TheCaptionsTogglesArePresetFromTheStore) {
  struct Case {
    std::optional<int> stored;
    bool on;
  } cases[] = {{std::nullopt, false}, {1, true}, {0, false}, {2, false}};
  Open();
  for (auto& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
    // Both toggles are first put in the opposite state, so a match proves that the screen set
    // them. Doing it without notifying keeps the change handler out of the preset.
    for (auto* t : toggles) t->SetIsOnWithoutNotify(!c.on);
    store().DeleteKey("IS_SUBTITLE_ON");
    if (c.stored) store().SetInt("IS_SUBTITLE_ON", *c.stored);
    lang->LanguageScreen();
    EXPECT_EQ(CaptionsOn(), c.on);
  }
  EXPECT_EQ(LogCount("subtitle=========xxx1"), 1);
  // One line for each of the four LanguageScreen() calls above.
  EXPECT_EQ(LogCount("SetSubtitleToggle=========xxx"), 4);
}

TEST_F(CheckLangTest, SelectMovesOnToTheCatalogViewerOnlyWithADownloader) {
  Open(/*withDownloader=*/false);
  lang->LanguageScreen();
  // A click on the real button also proves the scene's onClick binding.
  ASSERT_EQ(engine::PointerClick(*rt.FindPath("/Canvas/Lang/Select")), "");
  rt.Step();
  EXPECT_EQ(store().GetInt("DEVICELOCALE", -1), 0);
  EXPECT_TRUE(assets->sceneLoads.empty());
  // Going on to the viewer writes this key, so its absence shows that the step was not taken.
  EXPECT_FALSE(store().HasKey("isVRPlatform"));

  dropdowns.clear();
  toggles.clear();
  Open(/*withDownloader=*/true);
  lang->LanguageScreen();
  ASSERT_EQ(engine::ChooseByUser(*dropdowns[0], 1), "");
  ASSERT_EQ(engine::PointerClick(*rt.FindPath("/CanvasLand/Lang/Select")), "");
  EXPECT_EQ(store().GetString("SAVEDLANGUAGE"), "Spanish");
  EXPECT_EQ(store().GetInt("DEVICELOCALE", -1), 1);
  // Written as 0 by the downloader on the way to the viewer.
  EXPECT_EQ(store().GetInt("isVRPlatform", -1), 0);
  EXPECT_EQ(assets->sceneLoads, (std::vector<std::string>{"CatalogViewer"}));
}

TEST_F(CheckLangTest, InTheCatalogViewerTheScreenFillsItselfWhenItFirstRuns) {
  // Saved before Open(), because here the screen fills without a LanguageScreen() call.
  store().SetString("SAVEDLANGUAGE", "中文");
  store().SetInt("IS_SUBTITLE_ON", 1);
  Open(false, /*catalogViewer=*/true);
  EXPECT_EQ(Options(), (std::vector<std::string>{"英语", "西班牙文", "中文"}));
  EXPECT_EQ(Caption(), "中文");
  EXPECT_TRUE(CaptionsOn());

  dropdowns.clear();
  toggles.clear();
  Open(false, false);  // the main scene waits for the download to hand over
  // The same saved name is still in the store, so the empty list comes from the flag and not from
  // missing data.
  EXPECT_TRUE(dropdowns[0]->options().empty());
}

// Both names must resolve to a known language first, so "Deutsch" does not even match itself,
// while the same language matches across English, Spanish and Chinese spellings, including
// "Simplified Chinese".
TEST(CheckLangNames, SameLanguagesComparesByLanguageNotByName) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"English", "Inglés", true},  {"英语", "English", true},     {"Español", "Spanish", true},
      {"西班牙文", "Español", true},  {"中文", "Chinese", true},     {"Chino", "Simplified Chinese", true},
      {"English", "Spanish", false}, {"Deutsch", "Deutsch", false}, {"Chino", "Español", false},
  };
  for (auto& c : cases) EXPECT_EQ(CheckLang::SameLanguages(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace lang_test
