#pragma once
// The shared translator: computes the language number from the saved language name (falling back
// to the device's language), publishes it under "deviceLang", and retranslates every localized
// text of the open scenes on demand. Only one instance is kept; later ones remove themselves.
#include <string>

#include "platform/engine.h"

class UILanguagesv2 : public engine::Component {
 public:
  std::string localLang;
  int LangNum = 0;

  // The registered instance: the first one in the open scenes, or a new object carrying one.
  static UILanguagesv2* Instance();
  void DisplayUI();

  void Awake() override;
  void OnDestroy() override;
  static void Bind(engine::ClassBuilder<UILanguagesv2>& c);

 private:
  static UILanguagesv2* _instance;
};
