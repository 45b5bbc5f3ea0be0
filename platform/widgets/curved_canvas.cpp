/*
 * Finds the point of a canvas that the pointer aims at, for flat canvases and for ones bent into a
 * cylinder. PointerRay makes a world ray from the main camera; RayOnCanvas takes it into the
 * canvas's own units and returns the point, measured from the canvas's centre, with the ray's
 * parameter. Radius links the two shapes: zero means flat.
 */
#include "platform/curved_canvas.h"

#include <cmath>

namespace engine {

namespace {
constexpr float kDeg = 3.14159265358979f / 180.0f;
}  // namespace

// The width is the arc's length, so dividing it by the angle in radians gives the radius: 1000
// over 180 degrees is about 318.
float CurvedCanvas::Radius() const {
  if (angle <= 0) return 0;
  return transform().sizeDelta.x / (static_cast<float>(angle) * kDeg);
}

std::optional<CanvasHit> RayOnCanvas(const Canvas& canvas, const Ray& ray) {
  const Transform& t = canvas.transform();
  Vector3 s = t.lossyScale();
  // A flattened axis has no inverse scale, and the divisions below need one.
  if (s.x == 0 || s.y == 0 || s.z == 0) return std::nullopt;
  // Into the canvas's own units; the ray's parameter stays the world distance.
  Quaternion inv = t.rotation().Inverse();
  Vector3 o = inv * (ray.origin - t.position()), d = inv * ray.direction;
  o = {o.x / s.x, o.y / s.y, o.z / s.z};
  d = {d.x / s.x, d.y / s.y, d.z / s.z};
  const auto* cc = canvas.GetComponent<CurvedCanvas>();
  float r = cc && cc->enabled() ? cc->Radius() : 0;
  // Only from the front, as a canvas turned away shows its back.
  if (r <= 0) {
    if (d.z <= 1e-9f) return std::nullopt;
    float k = -o.z / d.z;
    if (k <= 0) return std::nullopt;
    return CanvasHit{{o.x + k * d.x, o.y + k * d.y}, k};
  }
  // The cylinder x^2 + (z + r)^2 = r^2; of the arc only the half facing its axis's front.
  float a = d.x * d.x + d.z * d.z, b = 2 * (o.x * d.x + (o.z + r) * d.z),
        c = o.x * o.x + (o.z + r) * (o.z + r) - r * r;
  float disc = b * b - 4 * a * c;
  if (a < 1e-12f || disc < 0) return std::nullopt;
  float root = std::sqrt(disc);
  // As a is positive, the nearer meeting comes first.
  for (float k : {(-b - root) / (2 * a), (-b + root) / (2 * a)}) {
    if (k <= 0) continue;
    float x = o.x + k * d.x, z = o.z + k * d.z;
    float along = std::atan2(x, z + r);
    // The second test keeps only meetings where the ray heads outwards from the axis, so the inner
    // side is hit.
    if (std::fabs(along) >= 90 * kDeg || d.x * x + d.z * (z + r) <= 0) continue;
    // The arc is unrolled: with radius 318, 0.5 radians from the middle becomes x = 159.
    return CanvasHit{{r * along, o.y + k * d.y}, k};
  }
  return std::nullopt;
}

std::optional<Ray> PointerRay(const CurvedCanvas* settings, Vector2 screenPoint) {
  Camera* cam = Camera::main();
  if (!cam) return std::nullopt;
  if (settings && settings->controlMethod() == CurvedCanvas::ControlMethod::Gaze)
    return cam->ViewportPointToRay({0.5f, 0.5f, 0});
  return cam->ScreenPointToRay({screenPoint.x, screenPoint.y, 0});
}

void CurvedCanvas::Bind(ClassBuilder<CurvedCanvas>& c) {
  RegisterEnum<Shape>("CurvedCanvas.Shape", {"Cylinder", "CylinderVertical", "Ring", "Sphere"});
  RegisterEnum<ControlMethod>("CurvedCanvas.ControlMethod", {"Mouse", "Gaze", "WorldMouse", "CustomRay", "XR"});
  c.Field("shape", &CurvedCanvas::shape).Field("angle", &CurvedCanvas::angle);
  c.Field("controlMethod", &CurvedCanvas::controlMethod_);
  c.Operation("SetControlMethodToGaze", &CurvedCanvas::SetControlMethodToGaze);
}
ENGINE_REGISTER_COMPONENT(CurvedCanvas, "CurvedCanvas")

}  // namespace engine
