/*
 * Start launches one coroutine that hides Blacsphere behind the loading panel, switches on the
 * matching items with a pause after each, then swaps the two back.
 */
#include "delivery/UIManager.h"

void UIManager::Start() { StartCoroutine(Loader()); }

engine::Routine UIManager::Loader() {
  if (Blacsphere) Blacsphere->SetActive(false);
  if (LoadingUI) LoadingUI->SetActive(true);
  if (LoadingText) LoadingText->SetText("Loading");
  for (size_t i = 0; i < UIItems.size(); ++i) {
    auto* item = UIItems[i];
    if (!item || item->name() != "Pregunta 5") continue;
    item->SetActive(true);
    // Only a match costs time: three matches hold the panel for about 0.6 seconds, none for no
    // wait at all.
    co_await engine::WaitSeconds(0.2);
  }
  if (Blacsphere) Blacsphere->SetActive(true);
  if (LoadingText) LoadingText->SetText("");
  if (LoadingUI) LoadingUI->SetActive(false);
}

void UIManager::Bind(engine::ClassBuilder<UIManager>& c) {
  c.Field("Blacsphere", &UIManager::Blacsphere)
      .Field("LoadingUI", &UIManager::LoadingUI)
      .Field("LoadingText", &UIManager::LoadingText)
      .Field("UIItems", &UIManager::UIItems);
}
ENGINE_REGISTER_COMPONENT(UIManager, "UIManager")
