/*
 * Switches the catalog viewer between its cards and an open menu, and connects menu widgets to
 * saved settings. SelectAnyButton hides the cards and fades in the red sphere; CloseMenubtn_click
 * undoes both. The handlers for language and captions save the user's choice, while tipClick goes
 * the other way and sets its toggle from the store.
 */
#include "delivery/CatalogViewHiddenMenu.h"

#include "languages/LangHelper.h"
#include "launch/CustomFunction.h"
#include "platform/device.h"
#include "platform/local_store.h"
#include "platform/tween.h"
#include "store/LocalDB.h"

void CatalogViewHiddenMenu::Start() {
  if (!hiddenMenu) return;
  CustomFunction::DoUIAlphaAnimation(hiddenMenu, 0, 0);
  hiddenMenu->SetActive(false);
}

void CatalogViewHiddenMenu::SelectAnyButton() {
  CustomFunction::GoArraySetActive(catalogprefabs, false);
  if (blacsphere) blacsphere->SetActive(false);
  if (!redsphere) return;
  redsphere->SetActive(true);
  // Alpha drops to 0 first, so that the fade to 0.5 starts from transparent however the sphere was
  // left.
  engine::Tweens::MaterialAlpha(*redsphere, 0, 0);
  engine::Tweens::MaterialAlpha(*redsphere, 0.5f, 0.5f);
}

void CatalogViewHiddenMenu::CloseMenubtn_click() {
  CustomFunction::GoArraySetActive(catalogprefabs, true);
  for (auto* sphere : {blacsphere, redsphere}) {
    if (!sphere) continue;
    // A fade may still be running if the menu closes quickly; it is killed first, or it could
    // raise the alpha again after the reset.
    engine::Tweens::Kill(*sphere);
    engine::Tweens::MaterialAlpha(*sphere, 0, 0);
    sphere->SetActive(false);
  }
  if (auto* box = GetComponent<engine::BoxCollider>()) box->SetEnabled(true);
}

void CatalogViewHiddenMenu::selectbtn_click(engine::Dropdown* menuLangDropdown) {
  if (!menuLangDropdown) return;
  // The caption of the chosen option is both shown and saved, so changing an option's text changes
  // the saved value.
  const std::string name = menuLangDropdown->captionString();
  for (auto* t : catalog_subtitles)
    if (t) t->SetText(name);
  LangHelper::SaveLanguage(name);
}

void CatalogViewHiddenMenu::subTitleClick(engine::Toggle* subTitle) {
  if (!subTitle) return;
  engine::LocalStore::Get().SetInt(LocalDBKey(LocalDB::IS_SUBTITLE_ON), subTitle->isOn() ? 1 : 0);
}

void CatalogViewHiddenMenu::tipClick() {
  if (!tiptog) return;
  auto& store = engine::LocalStore::Get();
  const auto key = LocalDBKey(LocalDB::Tips_Enabled);
  // A missing key reads as off, as does a stored 0.
  tiptog->SetIsOn(store.HasKey(key) && store.GetInt(key) > 0);
}

void CatalogViewHiddenMenu::Bind(engine::ClassBuilder<CatalogViewHiddenMenu>& c) {
  using M = CatalogViewHiddenMenu;
  c.Field("catalogprefabs", &M::catalogprefabs)
      .Field("hiddenMenu", &M::hiddenMenu)
      .Field("blacsphere", &M::blacsphere)
      .Field("redsphere", &M::redsphere)
      .Field("catalog_subtitles", &M::catalog_subtitles)
      .Field("tiptog", &M::tiptog);
  c.Operation("SelectAnyButton", &M::SelectAnyButton)
      .Operation("CloseMenubtn_click", &M::CloseMenubtn_click)
      .Operation("selectbtn_click", &M::selectbtn_click)
      .Operation("subTitleClick", &M::subTitleClick)
      .Operation("tipClick", &M::tipClick);
}
ENGINE_REGISTER_COMPONENT(CatalogViewHiddenMenu, "CatalogViewHiddenMenu")
