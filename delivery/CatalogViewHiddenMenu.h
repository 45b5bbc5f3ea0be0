#pragma once
// The settings menu of the catalog viewer: hides the content cards behind the red sphere while a
// menu is open and brings them back when it closes; carries the caption language, the captions
// switch and the tips switch.
#include <vector>

#include "platform/engine.h"
#include "platform/widgets.h"

class CatalogViewHiddenMenu : public engine::Component {
 public:
  std::vector<engine::GameObject*> catalogprefabs;
  engine::GameObject* hiddenMenu = nullptr;
  engine::GameObject* blacsphere = nullptr;
  engine::GameObject* redsphere = nullptr;
  std::vector<engine::Text*> catalog_subtitles;
  engine::Toggle* tiptog = nullptr;

  void Start() override;
  void SelectAnyButton();
  void CloseMenubtn_click();
  void selectbtn_click(engine::Dropdown* menuLangDropdown);
  void subTitleClick(engine::Toggle* subTitle);
  void tipClick();
  static void Bind(engine::ClassBuilder<CatalogViewHiddenMenu>& c);
};
