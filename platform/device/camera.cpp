/*
 * Keeps one process-wide list of enabled cameras and converts between points of the view and world
 * space. OnEnable and OnDisable maintain the list that main and allCameras read. Screen points are
 * scaled to viewport points and those become rays; WorldToViewportPoint goes the other way with
 * the same half extents.
 */
#include "platform/device/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/device/device_service.h"

namespace engine {

namespace {
constexpr float kDeg = 3.14159265358979f / 180.0f;

std::vector<Camera*>& Enabled() {
  static std::vector<Camera*> cams;
  return cams;
}
}  // namespace

Camera* Camera::main() {
  auto& cams = Enabled();
  for (auto* c : cams)
    if (c->isMain) return c;
  return cams.empty() ? nullptr : cams.front();
}

const std::vector<Camera*>& Camera::allCameras() { return Enabled(); }

void Camera::OnEnable() { Enabled().push_back(this); }
void Camera::OnDisable() { std::erase(Enabled(), this); }

int Camera::pixelWidth() const { return DeviceService::Get().screen().width(); }
int Camera::pixelHeight() const { return DeviceService::Get().screen().height(); }
float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

Ray Camera::ViewportPointToRay(Vector3 v) const {
  float halfH = std::tan(fieldOfView * 0.5f * kDeg);
  float halfW = halfH * aspect();
  // Direction in the camera's own space: +z forward, +x right, +y up.
  Vector3 local{(v.x * 2 - 1) * halfW, (v.y * 2 - 1) * halfH, 1};
  Quaternion rot = transform().rotation();
  Vector3 pos = transform().position();
  // local has z = 1, so scaling it by nearClipPlane lands on the near plane; this needs the vector
  // before it is normalized.
  Vector3 onNear = pos + rot * (local * nearClipPlane);
  return {onNear, (rot * local).Normalized()};
}

Ray Camera::ScreenPointToRay(Vector3 p) const {
  return ViewportPointToRay({p.x / static_cast<float>(pixelWidth()), p.y / static_cast<float>(pixelHeight()), 0});
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  Vector3 local = transform().rotation().Inverse() * (world - transform().position());
  // A point level with the camera would divide by zero, so it reads as the centre with z 0. Behind
  // the camera z is negative and x and y come out mirrored, so callers need to look at z first.
  if (local.z == 0) return {0.5f, 0.5f, 0};
  float halfH = std::tan(fieldOfView * 0.5f * kDeg);
  float halfW = halfH * aspect();
  // With a 90 degree field of view halfH is 1, so a point 2 ahead and 1 up gets y = (1 / 2 / 1 +
  // 1) * 0.5 = 0.75.
  return {(local.x / local.z / halfW + 1) * 0.5f, (local.y / local.z / halfH + 1) * 0.5f, local.z};
}

void Camera::Bind(ClassBuilder<Camera>& c) {
  c.Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("isMain", &Camera::isMain);
}

ENGINE_REGISTER_COMPONENT(Camera, "Camera")

}  // namespace engine
