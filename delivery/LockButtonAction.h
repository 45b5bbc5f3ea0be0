#pragma once
// A locked scene button: touching it, or pointing at it, explains how to unlock the scene.
#include "platform/engine.h"
#include "platform/widgets.h"

class LockButtonAction : public engine::Component {
 public:
  static constexpr const char* kLockedText = "Complete the previous\nscene to unlock";
  // The text element of the object's first child, looked up on each use.
  engine::Text* curTxt = nullptr;

  void clickEvents();
  // Each frame while the pointer (the gaze or the mouse) rests on the object.
  void Update() override;
  static void Bind(engine::ClassBuilder<LockButtonAction>& c);

 private:
  bool PointerOver() const;
};
