/*
 * Both tests read the device's orientation afresh on each call, and a pose that is not landscape
 * gives false.
 */
#include "launch/OrientCheck.h"

#include "platform/device.h"

bool OrientCheck::isLandScape() {
  auto o = engine::Input::deviceOrientation();
  return o == engine::DeviceOrientation::LandscapeLeft || o == engine::DeviceOrientation::LandscapeRight;
}

bool OrientCheck::isLandRightScape() { return engine::Input::deviceOrientation() == engine::DeviceOrientation::LandscapeRight; }
