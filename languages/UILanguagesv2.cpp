/*
 * Awake turns the saved language name into LangNum and publishes it, and DisplayUI later writes
 * the matching entry into the text beside each TextLangItem. A language saved after Awake does not
 * reach LangNum by itself. The shared pointer is filled by the first call of Instance(), not by
 * Awake.
 */
#include "languages/UILanguagesv2.h"

#include "languages/LangHelper.h"
#include "languages/TextLangItem.h"
#include "platform/local_store.h"
#include "platform/widgets.h"

UILanguagesv2* UILanguagesv2::_instance = nullptr;

void UILanguagesv2::Awake() {
  // The rest of Awake still runs for a duplicate, which publishes the number of the language saved
  // at that moment.
  if (_instance && _instance != this) engine::Destroy(*this);
  LangNum = LangHelper::GetSavedLanguageNumber();
  engine::LocalStore::Get().SetInt("deviceLang", LangNum);
}

void UILanguagesv2::OnDestroy() {
  // Scenes are replaced whole: a registered instance must not outlive its object.
  if (_instance == this) _instance = nullptr;
}

UILanguagesv2* UILanguagesv2::Instance() {
  if (_instance) return _instance;
  auto& rt = engine::Runtime::Current();
  _instance = rt.FindObjectOfType<UILanguagesv2>();
  if (_instance) return _instance;
  engine::Scene* scene = rt.activeScene();
  if (!scene) scene = &rt.CreateScene("UILanguagesv2");
  _instance = &scene->CreateRoot("UILanguagesv2").AddComponent<UILanguagesv2>();
  return _instance;
}

void UILanguagesv2::DisplayUI() {
  for (auto* item : engine::Runtime::Current().FindObjectsOfType<TextLangItem>(true)) {
    const std::string* entry = item->EntryFor(LangNum);
    // Without an entry the text keeps what it shows now.
    if (!entry) continue;
    if (auto* text = item->GetComponent<engine::Text>()) text->SetText(*entry);
  }
}

void UILanguagesv2::Bind(engine::ClassBuilder<UILanguagesv2>& c) {
  c.Field("localLang", &UILanguagesv2::localLang).Field("LangNum", &UILanguagesv2::LangNum);
  c.Operation("DisplayUI", &UILanguagesv2::DisplayUI);
}
ENGINE_REGISTER_COMPONENT(UILanguagesv2, "UILanguagesv2")
