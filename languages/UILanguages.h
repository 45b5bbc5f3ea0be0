#pragma once
// Translates groups of texts and images when the scene starts, by the interface language number
// that the language screen stored. An entry that is empty or missing leaves its elements as the
// scene made them.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/widgets.h"

// Texts that show the same translated string.
struct UITranslateElem {
  std::vector<engine::Text*> uiTexts;
  std::vector<std::string> langs;
  static void BindRecord(engine::RecordBuilder<UITranslateElem>& r) {
    r.Field("uiTexts", &UITranslateElem::uiTexts).Field("langs", &UITranslateElem::langs);
  }
};

// Images that show the same translated picture.
struct UISpriteElem {
  std::vector<engine::Image*> uiImages;
  std::vector<engine::Sprite*> refSprites;
  static void BindRecord(engine::RecordBuilder<UISpriteElem>& r) {
    r.Field("uiImages", &UISpriteElem::uiImages).Field("refSprites", &UISpriteElem::refSprites);
  }
};

class UILanguages : public engine::Component {
 public:
  std::vector<UITranslateElem> elems;
  std::vector<UISpriteElem> spritelems;
  std::string localLang;
  int LangNum = 0;

  void Start() override;
  void DisplayUI();

  static void Bind(engine::ClassBuilder<UILanguages>& c);
};
