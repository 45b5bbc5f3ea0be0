/*
 * Runs the choice of language and captions on paired portrait and landscape widgets.
 * LanguageScreen, which Start calls when isThisCatalogViewer is set, takes the saved or the
 * locale's language, fills both dropdowns with three names written to suit it, selects the
 * matching entry and sets both toggles from the local store. The change handlers copy one twin's
 * state to the other, which is why SaveChoice can read the portrait widgets alone. The menu has to
 * be filled before the selection, because the match is looked for among its names.
 */
#include "languages/CheckLang.h"

#include <array>

#include "delivery/UpdateDownloader.h"
#include "languages/LangHelper.h"
#include "platform/local_store.h"
#include "store/LocalDB.h"

namespace {

constexpr std::array<std::string_view, 3> kEnglishNames = {"Inglés", "English", "英语"};
constexpr std::array<std::string_view, 3> kSpanishNames = {"Spanish", "Español", "西班牙文"};

bool OneOf(std::string_view s, const std::array<std::string_view, 3>& names) {
  for (auto n : names)
    if (s == n) return true;
  return false;
}
// Any name containing "Chinese" matches, so "ChineseSimplified" counts too, while "Chino" and "中文"
// must match exactly.
bool ChineseName(std::string_view s) {
  return s.find("Chinese") != std::string_view::npos || s == "Chino" || s == "中文";
}
const char* TrueFalse(bool on) { return on ? "True" : "False"; }

}  // namespace

void CheckLang::Start() {
  if (isThisCatalogViewer) LanguageScreen();
}

// A saved language wins. With none saved, the name from GetLocaleLanguage drives the menu, but
// langStr stays empty.
void CheckLang::LanguageScreen() {
  langStr = LangHelper::GetSavedLanguage();
  std::string languages = langStr.empty() ? LangHelper::GetLocaleLanguage() : langStr;
  SetLangToDropdown(languages);
  SetSubtitleToggle();
}

// Compares languages rather than spellings: "Español" brings the menu Inglés, Español, Chino and
// selects index 1. A name outside the three languages gets the English menu, and no value is set.
void CheckLang::SetLangToDropdown(std::string languages) {
  MakeDropdownMenu(languages);
  if (!lang_dropdown) return;
  const auto& options = lang_dropdown->options();
  for (size_t i = 0; i < options.size(); ++i) {
    engine::Debug::Log("List and Selected" + options[i] + " : " + languages);
    if (!SameLanguages(options[i], languages)) continue;
    std::string chosen = options[i];  // the event below may refill the options
    lang_dropdown->SetValue(static_cast<int>(i));
    if (lang_dropdown_land) lang_dropdown_land->SetValue(static_cast<int>(i));
    if (detailsublang) detailsublang->SetText(chosen);
    return;
  }
}

// The three lists share the order English, Spanish, Chinese, so an index means the same language
// in each of them; keep that order when editing one.
void CheckLang::MakeDropdownMenu(std::string curLang) {
  if (OneOf(curLang, kSpanishNames))
    ApplyDropdownByLang("Inglés", "Español", "Chino");
  else if (curLang == "Chinese" || curLang == "Chino" || curLang == "中文")
    ApplyDropdownByLang("英语", "西班牙文", "中文");
  else
    ApplyDropdownByLang("English", "Spanish", "Chinese");
}

void CheckLang::ApplyDropdownByLang(std::string flang, std::string slang, std::string tlang) {
  // Cleared because m_msg is a member: without this a second call would hand the dropdowns six
  // names instead of three.
  m_msg.clear();
  for (auto* name : {&flang, &slang, &tlang}) {
    m_NewData = *name;
    m_msg.push_back(m_NewData);
  }
  for (auto* d : {lang_dropdown, lang_dropdown_land}) {
    if (!d) continue;
    d->ClearOptions();
    d->AddOptions(m_msg);
  }
}

bool CheckLang::SameLanguages(std::string_view listLang, std::string_view curLang) {
  if (OneOf(listLang, kEnglishNames) && OneOf(curLang, kEnglishNames)) return true;
  if (OneOf(listLang, kSpanishNames) && OneOf(curLang, kSpanishNames)) return true;
  return ChineseName(listLang) && ChineseName(curLang);
}

// A missing key leaves captions off, and so does a stored value other than 1.
void CheckLang::SetSubtitleToggle() {
  engine::Debug::Log("SetSubtitleToggle=========xxx");
  auto& store = engine::LocalStore::Get();
  auto key = LocalDBKey(LocalDB::IS_SUBTITLE_ON);
  bool on = false;
  if (store.HasKey(key)) {
    int value = store.GetInt(key);
    engine::Debug::Log("subtitle=========xxx" + std::to_string(value));
    on = value == 1;
  }
  for (auto* t : {subtitle_toggle, subtitle_toggle_land})
    if (t) t->SetIsOn(on);
}

// Without a portrait toggle captions are saved as off, and without a portrait dropdown an empty
// caption goes to SaveLanguage.
void CheckLang::SaveChoice() {
  bool captions = subtitle_toggle && subtitle_toggle->isOn();
  auto& store = engine::LocalStore::Get();
  store.SetInt(LocalDBKey(LocalDB::IS_SUBTITLE_ON), captions ? 1 : 0);
  std::string caption = lang_dropdown ? lang_dropdown->captionString() : "";
  engine::Debug::Log("Saved caption" + caption + " " + TrueFalse(captions));
  LangHelper::SaveLanguage(caption);
  store.SetInt(LocalDBKey(LocalDB::DEVICELOCALE), LangHelper::GetSavedLanguageNumber());
}

void CheckLang::acceptbtn_click() { SaveChoice(); }

// Saves before leaving for the next scene, whereas acceptbtn_click saves and stays.
void CheckLang::selectbtn_click() {
  SaveChoice();
  if (updateDownloader) updateDownloader->GoTo_next_scene();
}

void CheckLang::subToggleChanged(engine::Toggle* tempToggle) {
  if (!tempToggle) return;
  bool on = tempToggle->isOn();
  engine::Debug::Log(std::string("Sutitle Toggle changed into ") + TrueFalse(on));
  for (auto* t : {subtitle_toggle, subtitle_toggle_land})
    if (t) t->SetIsOn(on);
}

// Copying the bare index is enough because ApplyDropdownByLang gives both dropdowns the same list.
void CheckLang::LanguageDropDownChanged(engine::Dropdown* tempDropDown) {
  if (!tempDropDown) return;
  int value = tempDropDown->value();
  for (auto* d : {lang_dropdown, lang_dropdown_land})
    if (d) d->SetValue(value);
}

void CheckLang::Bind(engine::ClassBuilder<CheckLang>& c) {
  c.Field("updateDownloader", &CheckLang::updateDownloader)
      .Field("lang_dropdown", &CheckLang::lang_dropdown)
      .Field("lang_dropdown_land", &CheckLang::lang_dropdown_land)
      .Field("langStr", &CheckLang::langStr)
      .Field("subtitle_toggle", &CheckLang::subtitle_toggle)
      .Field("subtitle_toggle_land", &CheckLang::subtitle_toggle_land)
      .Field("isThisCatalogViewer", &CheckLang::isThisCatalogViewer)
      .Field("detailsublang", &CheckLang::detailsublang);
  c.Operation("LanguageScreen", &CheckLang::LanguageScreen)
      .Operation("SetLangToDropdown", &CheckLang::SetLangToDropdown)
      .Operation("MakeDropdownMenu", &CheckLang::MakeDropdownMenu)
      .Operation("SetSubtitleToggle", &CheckLang::SetSubtitleToggle)
      .Operation("selectbtn_click", &CheckLang::selectbtn_click)
      .Operation("acceptbtn_click", &CheckLang::acceptbtn_click)
      .Operation("subToggleChanged", &CheckLang::subToggleChanged)
      .Operation("LanguageDropDownChanged", &CheckLang::LanguageDropDownChanged);
}
ENGINE_REGISTER_COMPONENT(CheckLang, "CheckLang")
