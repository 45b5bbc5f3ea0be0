#pragma once
// A scene event raised each time its object becomes active and enabled: lets a scene wire an
// operation to a panel's appearance (the content's end panel starts the score board) without
// the code that shows the panel knowing what the panel holds.
#include "platform/engine/events.h"
#include "platform/engine/object.h"

namespace engine {

class EnableEvent : public Component {
 public:
  SceneEvent<> onEnable;
  void OnEnable() override { onEnable.Invoke(); }
  static void Bind(ClassBuilder<EnableEvent>& c);
};

}  // namespace engine
