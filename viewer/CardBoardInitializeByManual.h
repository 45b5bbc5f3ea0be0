#pragma once
// A marker on the objects of a scene that starts the viewer by hand; it does nothing itself.
#include "platform/engine.h"

class CardBoardInitializeByManual : public engine::Component {
 public:
  static void Bind(engine::ClassBuilder<CardBoardInitializeByManual>&) {}
};
