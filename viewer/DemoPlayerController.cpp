/*
 * Keeps pitch and yaw as plain numbers and writes them to the camera, instead of reading its
 * angles back each frame. Start takes the initial values from the camera. LateUpdate then adds the
 * pointer movement, turns the camera and moves the controller along the new view direction.
 */
#include "viewer/DemoPlayerController.h"

#include <algorithm>

namespace {
// Euler angles read back in [0, 360); a pitch of 350 is 10 degrees up.
float Signed(float degrees) { return degrees > 180 ? degrees - 360 : degrees; }
}  // namespace

void DemoPlayerController::Start() {
  characterController = gameObject().GetComponent<engine::CharacterController>();
  if (!mainCamera) return;
  const engine::Vector3 e = mainCamera->transform().localEulerAngles();
  // Without the signed form a pitch of 350 would clamp to 80, straight down, instead of staying at
  // -10.
  rotationX = std::clamp(Signed(e.x), -clampAngleDegrees, clampAngleDegrees);
  rotationY = Signed(e.y);
}

void DemoPlayerController::LateUpdate() {
  float dx = engine::Input::GetAxis("Mouse X"), dy = -engine::Input::GetAxis("Mouse Y");
  // A touch's first frame carries the jump from wherever the pointer was before.
  if (engine::Input::touchCount() > 0 && engine::Input::GetTouch(0).phase == engine::TouchPhase::Began) dx = dy = 0;
  rotationX += dy * sensitivity;
  rotationY += dx * sensitivity;
  // At a pitch of 79, a movement of 3 units would give 85 and is held at 80.
  rotationX = std::clamp(rotationX, -clampAngleDegrees, clampAngleDegrees);
  if (!mainCamera) return;
  auto& t = mainCamera->transform();
  t.SetLocalEulerAngles({rotationX, rotationY, 0});
  engine::Vector3 v =
      t.localRotation * engine::Vector3{engine::Input::GetAxis("Horizontal"), 0, engine::Input::GetAxis("Vertical")};
  // Only the level part of the direction is kept, so at a pitch of 60 full forward input moves at
  // half speed.
  v.y = 0;
  if (characterController) characterController->SimpleMove(v * movementSpeed);
}

void DemoPlayerController::SetCursorLock(bool lockCursor) {
  engine::Cursor::SetLockState(lockCursor ? engine::CursorLockMode::Locked : engine::CursorLockMode::None);
  engine::Cursor::SetVisible(!lockCursor);
}

void DemoPlayerController::Bind(engine::ClassBuilder<DemoPlayerController>& c) {
  c.Field("mainCamera", &DemoPlayerController::mainCamera).Field("movementSpeed", &DemoPlayerController::movementSpeed);
  c.Operation("SetCursorLock", &DemoPlayerController::SetCursorLock);
}
ENGINE_REGISTER_COMPONENT(DemoPlayerController, "DemoPlayerController")
