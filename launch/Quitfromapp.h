#pragma once
#include "platform/engine.h"

// A button target that quits the application.
class Quitfromapp : public engine::Component {
 public:
  void Quitapp();
  static void Bind(engine::ClassBuilder<Quitfromapp>& c) { c.Operation("Quitapp", &Quitfromapp::Quitapp); }
};
