#pragma once
#include "platform/engine.h"

// Shows the next panel once a segment ended, and counts how often.
class ShowNext : public engine::Component {
 public:
  engine::Ref<engine::GameObject> next;  // reads as null once the panel is destroyed
  int shown = 0;
  void vEnd();
  static void Bind(engine::ClassBuilder<ShowNext>& c) {
    c.Field("next", &ShowNext::next).Field("shown", &ShowNext::shown);
    c.Operation("vEnd", &ShowNext::vEnd);
  }
};
