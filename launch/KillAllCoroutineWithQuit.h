#pragma once
// Fixes the frame rate of its scene and cleans up when the application quits.
#include "platform/engine.h"

class KillAllCoroutineWithQuit : public engine::Component {
 public:
  void Start() override;
  void OnApplicationQuit() override;
  static void Bind(engine::ClassBuilder<KillAllCoroutineWithQuit>&) {}
};
