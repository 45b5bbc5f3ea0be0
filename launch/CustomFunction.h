#pragma once
// Panels are arrays of scene objects switched on and off together.
#include <vector>

#include "platform/engine.h"

class CustomFunction {
 public:
  CustomFunction() = delete;
  // In array order; empty entries are skipped.
  static void GoArraySetActive(const std::vector<engine::GameObject*>& goArr, bool flag);
  // Every object's own flag, whatever its parents; true for an empty array.
  static bool IsGoArrayActiveSelf(const std::vector<engine::GameObject*>& goArr);
  // Tweens the UI alpha of each direct child of uigo, in child order; returns at once.
  static void DoUIAlphaAnimation(engine::GameObject* uigo, float uialpha, float uiti);
};
