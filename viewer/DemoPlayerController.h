#pragma once
// Look and move in the flat view: pointer or touch drags turn the camera (the pitch held within
// 80 degrees of level), the movement axes walk its controller over the ground.
#include "platform/device.h"
#include "platform/engine.h"

class DemoPlayerController : public engine::Component {
 public:
  static constexpr float clampAngleDegrees = 80;
  static constexpr float sensitivity = 2;  // degrees per unit of pointer movement

  engine::Ref<engine::Camera> mainCamera;
  engine::Ref<engine::CharacterController> characterController;
  float movementSpeed = 5;
  float rotationX = 0, rotationY = 0;

  void Start() override;
  void LateUpdate() override;
  void SetCursorLock(bool lockCursor);
  static void Bind(engine::ClassBuilder<DemoPlayerController>& c);
};
