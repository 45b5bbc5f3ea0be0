#pragma once
// Turns a set of objects upside down while the viewer is rolled by more than 90 degrees.
#include <vector>

#include "platform/engine.h"

class HeadSetRotDetector : public engine::Component {
 public:
  engine::GameObject* vrcamera = nullptr;
  std::vector<engine::GameObject*> innerObject;
  engine::Vector3 initUpward{0, 1, 0};
  float camHeadAngle = 0;

  void Start() override;
  void Update() override;
  void RotateInnerobjects();
  static void Bind(engine::ClassBuilder<HeadSetRotDetector>& c);
};
