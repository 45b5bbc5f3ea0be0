#pragma once
// How the device is held (its physical orientation, not the screen's).
class OrientCheck {
 public:
  OrientCheck() = delete;
  static bool isLandScape();
  static bool isLandRightScape();
};
