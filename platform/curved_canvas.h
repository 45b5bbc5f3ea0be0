#pragma once
// The settings of a canvas drawn on a curved surface, and how the user points at it. Sits on the
// canvas's object.
//
// A world-space canvas with an enabled CurvedCanvas is bent onto a cylinder about its vertical
// axis: its centre stays at its object, and its width spans `angle` degrees of arc, the axis
// lying on its front side (the side a viewer looks at, its object's -z), so that a viewer on the
// axis sees the whole arc at one distance. The event system hits such a canvas where the ray of
// its control method meets the surface, seen through the main camera; other canvases keep the
// event system's flat model.
#include <optional>

#include "platform/device.h"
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
  // Canvas units from the centre to the cylinder's axis; 0: drawn flat.
  float Radius() const;
  static void Bind(ClassBuilder<CurvedCanvas>& c);

 private:
  ControlMethod controlMethod_ = ControlMethod::Mouse;
};

// Where a ray meets a world canvas (curved by its CurvedCanvas, else flat): canvas units from its
// centre, x measured along the arc, and the distance along the ray. Points outside the canvas's
// rectangle count (an open list may hang below it); the far side of the cylinder and a canvas
// seen from behind do not.
struct CanvasHit {
  Vector2 point;
  float distance = 0;
};
std::optional<CanvasHit> RayOnCanvas(const Canvas& canvas, const Ray& ray);

// The ray a canvas's control method casts for a pointer at a screen point: gaze, the middle of
// the main camera's view; the others, through the point. None without a main camera.
std::optional<Ray> PointerRay(const CurvedCanvas* settings, Vector2 screenPoint);

}  // namespace engine
