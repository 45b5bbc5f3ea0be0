#pragma once
// The language screen's controller. Until the language screen is built, opening it only records
// that the main download handed over.
#include "platform/engine.h"

class CheckLang : public engine::Component {
 public:
  void LanguageScreen();
  static void Bind(engine::ClassBuilder<CheckLang>& c);
};
