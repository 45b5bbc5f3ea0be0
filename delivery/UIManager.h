#pragma once
// A start-up loader: shows a loading panel while it switches on, one after another, the items of
// its list named "Pregunta 5".
#include <vector>

#include "platform/engine.h"
#include "platform/widgets.h"

class UIManager : public engine::Component {
 public:
  engine::GameObject* Blacsphere = nullptr;
  engine::GameObject* LoadingUI = nullptr;
  engine::Text* LoadingText = nullptr;
  std::vector<engine::GameObject*> UIItems;

  void Start() override;
  static void Bind(engine::ClassBuilder<UIManager>& c);

 private:
  engine::Routine Loader();
};
