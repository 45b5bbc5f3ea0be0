#pragma once
// Cameras: field of view and clip planes, rays through points of the view, and the main camera
// (the first active camera marked isMain, else the first active camera). Screen points are
// pixels from the bottom left corner; viewport points run from (0, 0) bottom left to (1, 1).
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/registry.h"

namespace engine {

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  bool isMain = false;

  // The main camera, or null when no camera is active.
  static Camera* main();
  static const std::vector<Camera*>& allCameras();

  // The screen's size (the camera renders the whole screen).
  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;

  // From the near plane through the point (z of the points is ignored).
  Ray ViewportPointToRay(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 pixels) const;
  // x, y in the viewport, z the distance in front of the camera.
  Vector3 WorldToViewportPoint(Vector3 world) const;

  void OnEnable() override;
  void OnDisable() override;

  static void Bind(ClassBuilder<Camera>& c);
};

}  // namespace engine
