#pragma once
// The language screen: a dropdown of the three languages, named in the list language, and a
// captions toggle. The portrait and the landscape copy of each control are kept in step. In the
// main scene it is filled when the main download hands over and its select button moves on to
// the catalog viewer; in the catalog viewer it fills itself when it first runs.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/widgets.h"

class UpdateDownloader;

class CheckLang : public engine::Component {
 public:
  UpdateDownloader* updateDownloader = nullptr;
  engine::Dropdown* lang_dropdown = nullptr;
  engine::Dropdown* lang_dropdown_land = nullptr;
  std::string langStr;
  engine::Toggle* subtitle_toggle = nullptr;
  engine::Toggle* subtitle_toggle_land = nullptr;
  bool isThisCatalogViewer = false;
  engine::Text* detailsublang = nullptr;
  std::string m_NewData;
  std::vector<std::string> m_msg;

  void Start() override;
  void LanguageScreen();
  void SetLangToDropdown(std::string languages);
  void MakeDropdownMenu(std::string curLang);
  void ApplyDropdownByLang(std::string flang, std::string slang, std::string tlang);
  static bool SameLanguages(std::string_view listLang, std::string_view curLang);
  void SetSubtitleToggle();
  void selectbtn_click();
  void acceptbtn_click();
  void subToggleChanged(engine::Toggle* tempToggle);
  void LanguageDropDownChanged(engine::Dropdown* tempDropDown);

  static void Bind(engine::ClassBuilder<CheckLang>& c);

 private:
  void SaveChoice();
};
