/*
 * Casts a ray through the centre of the camera's view and lets the collider it hits decide whether
 * the controller's hidden menu shows.
 */
#include "viewer/RaycastFormenu.h"

void RaycastFormenu::Update() {
  // Past this line both references are set, so they are used unchecked.
  if (isMarker()) return;
  // Never reset: after the first half second the check runs every frame.
  ti += engine::Time::deltaTime();
  if (ti < stepti) return;
  const engine::Ray ray = cam->ViewportPointToRay({0.5f, 0.5f, 0});
  // A restarting video leaves the menu as it stands.
  if (mainscript->isRestartingVideo) return;
  std::optional<engine::RaycastHit> hit = engine::Physics::Raycast(ray);
  if (!hit || !hit->collider) return;
  if (hit->collider->GetComponent<RaycastFormenu>())
    mainscript->ShowHiddenMenu();
  else
    mainscript->HideHiddenMenuWithoutAlpha();
}

void RaycastFormenu::Bind(engine::ClassBuilder<RaycastFormenu>& c) {
  c.Field("mainscript", &RaycastFormenu::mainscript)
      .Field("cam", &RaycastFormenu::cam)
      .Field("stepti", &RaycastFormenu::stepti);
}
ENGINE_REGISTER_COMPONENT(RaycastFormenu, "RaycastFormenu")
