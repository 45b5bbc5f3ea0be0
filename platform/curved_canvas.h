#pragma once
// The settings of a canvas drawn on a curved surface, and how the user points at it. Sits on the
// canvas's object. The raycast model of the event system stays flat.
#include "platform/widgets.h"

namespace engine {

class CurvedCanvas : public Component {
 public:
  enum class Shape { Cylinder, CylinderVertical, Ring, Sphere };
  enum class ControlMethod { Mouse, Gaze, WorldMouse, CustomRay, XR };
  Shape shape = Shape::Cylinder;
  int angle = 90;  // degrees of arc the canvas spans
  ControlMethod controlMethod() const { return controlMethod_; }
  void SetControlMethod(ControlMethod m) { controlMethod_ = m; }
  void SetControlMethodToGaze() { controlMethod_ = ControlMethod::Gaze; }
  static void Bind(ClassBuilder<CurvedCanvas>& c);

 private:
  ControlMethod controlMethod_ = ControlMethod::Mouse;
};

}  // namespace engine
