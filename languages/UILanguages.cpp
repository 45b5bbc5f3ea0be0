/*
 * Start reads the language number from the store and DisplayUI applies it, first to the text
 * groups and then to the image groups. Each group is checked by itself, so one may be translated
 * while another keeps its scene content. Run as a scene operation, DisplayUI uses whatever LangNum
 * holds then.
 */
#include "languages/UILanguages.h"

#include "platform/local_store.h"
#include "store/LocalDB.h"

void UILanguages::Start() {
  LangNum = engine::LocalStore::Get().GetInt(LocalDBKey(LocalDB::DEVICELOCALE), 0);
  DisplayUI();
}

void UILanguages::DisplayUI() {
  bool known = LangNum >= 0;
  for (auto& e : elems) {
    // The range test must come before the index: with two entries and LangNum 2, 2 >= 2 skips the
    // group.
    if (!known || LangNum >= static_cast<int>(e.langs.size()) || e.langs[LangNum].empty()) continue;
    for (auto* t : e.uiTexts)
      if (t) t->SetText(e.langs[LangNum]);
  }
  for (auto& e : spritelems) {
    for (auto* image : e.uiImages) {
      if (!image) continue;
      engine::Debug::Log("LangNums " + std::to_string(LangNum) + " " + std::to_string(e.refSprites.size()) + " ");
      if (known && LangNum < static_cast<int>(e.refSprites.size()) && e.refSprites[LangNum]) {
        engine::Debug::Log("app added " + std::to_string(LangNum));
        image->SetSprite(e.refSprites[LangNum]);
      }
    }
  }
}

void UILanguages::Bind(engine::ClassBuilder<UILanguages>& c) {
  c.Field("elems", &UILanguages::elems)
      .Field("spritelems", &UILanguages::spritelems)
      .Field("localLang", &UILanguages::localLang)
      .Field("LangNum", &UILanguages::LangNum);
  c.Operation("DisplayUI", &UILanguages::DisplayUI);
}
ENGINE_REGISTER_COMPONENT(UILanguages, "UILanguages")
