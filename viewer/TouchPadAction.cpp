/*
 * On a press, turns the whole scene about the vertical by the angle the camera has turned since
 * tempVector was last taken, so the scene follows the user's gaze.
 */
#include "viewer/TouchPadAction.h"

#include <algorithm>
#include <cmath>

#include "platform/device.h"
#include "platform/local_store.h"

namespace {
engine::Vector3 Horizontal(engine::Vector3 v) { return engine::Vector3{v.x, 0, v.z}.Normalized(); }
}  // namespace

void TouchPadAction::Start() {
  if (camplayer) tempVector = camplayer->transform().forward().Normalized();
}

float TouchPadAction::getAngle() const {
  if (!camplayer) return 0;
  const engine::Vector3 from = Horizontal(tempVector), to = Horizontal(camplayer->transform().forward());
  // Straight up or down has no horizontal direction to turn to.
  if (from.Length() == 0 || to.Length() == 0) return 0;
  // Rounding can push the product of two unit vectors past 1, where acos gives NaN.
  const float cos = std::clamp(engine::Vector3::Dot(from, to), -1.0f, 1.0f);
  const float angle = std::acos(cos) * 180.0f / 3.14159265358979f;
  // acos gives no side, the cross product does: from (0,0,1) to (1,0,0) its y is 1, so the angle
  // is +90.
  const float side = engine::Vector3::Cross(from, to).y;
  return side < 0 ? -angle : angle;
}

void TouchPadAction::Update() {
  if (!camplayer || !camplayer->activeInHierarchy()) return;
  if (!engine::Input::GetButtonDown("Fire1") && !engine::Input::GetMouseButtonDown(0)) return;
  const float angle = getAngle();
  float extra = 0;
  auto& store = engine::LocalStore::Get();
  if (flag && store.HasKey("LandscapeRightVR") && store.GetInt("LandscapeRightVR") == 1) {
    // The half turn is added once per component, at the first press that finds the key at 1.
    flag = false;
    extra = 180;
  }
  if (sceneAllObjects) sceneAllObjects->transform().Rotate({0, angle + extra, 0});
  // Without this new reference the next press would add the same turn again.
  tempVector = camplayer->transform().forward().Normalized();
}

void TouchPadAction::Bind(engine::ClassBuilder<TouchPadAction>& c) {
  c.Field("camplayer", &TouchPadAction::camplayer).Field("sceneAllObjects", &TouchPadAction::sceneAllObjects);
}
ENGINE_REGISTER_COMPONENT(TouchPadAction, "TouchPadAction")
