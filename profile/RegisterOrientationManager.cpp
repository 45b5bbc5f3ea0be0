/*
 * Keeps the canvas that fits the screen's shape active and, once the update check is reached,
 * fixes the screen to portrait.
 */
#include "profile/RegisterOrientationManager.h"

#include "platform/device.h"

// A square screen counts as portrait, since the width must be strictly greater.
bool RegisterOrientationManager::isLandCanvas() const { return engine::Screen::width() > engine::Screen::height(); }

void RegisterOrientationManager::Update() {
  bool land = isLandCanvas();
  if (canvas_land) canvas_land->SetActive(land);
  if (canvas_port) canvas_port->SetActive(!land);
  // Works once: flag starts true and is cleared below, so later frames leave the orientation alone
  // even while reachedToCheckUpdate stays true.
  if (flag && reachedToCheckUpdate) {
    // Portrait is allowed before the others are refused, so one orientation is permitted
    // throughout.
    engine::Screen::SetAutorotateToPortrait(true);
    engine::Screen::SetAutorotateToPortraitUpsideDown(false);
    engine::Screen::SetAutorotateToLandscapeRight(false);
    engine::Screen::SetAutorotateToLandscapeLeft(false);
    engine::Screen::SetOrientation(engine::ScreenOrientation::Portrait);
    flag = false;
  }
}

void RegisterOrientationManager::Bind(engine::ClassBuilder<RegisterOrientationManager>& c) {
  c.Field("canvas_land", &RegisterOrientationManager::canvas_land)
      .Field("canvas_port", &RegisterOrientationManager::canvas_port)
      .Field("reachedToCheckUpdate", &RegisterOrientationManager::reachedToCheckUpdate);
  c.Operation("isLandCanvas", &RegisterOrientationManager::isLandCanvas);
}
ENGINE_REGISTER_COMPONENT(RegisterOrientationManager, "RegisterOrientationManager")
