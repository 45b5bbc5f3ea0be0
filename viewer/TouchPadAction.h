#pragma once
// The viewer's button re-centres the scene to the direction the user now faces.
#include "platform/engine.h"

class TouchPadAction : public engine::Component {
 public:
  engine::GameObject* camplayer = nullptr;
  engine::GameObject* sceneAllObjects = nullptr;
  engine::Vector3 tempVector{0, 0, 1};
  bool flag = true;

  void Start() override;
  void Update() override;
  // Degrees the camera turned about the vertical since the last re-centring, positive to the
  // right. Only the horizontal part of each direction counts: looking down or up turns nothing.
  float getAngle() const;
  static void Bind(engine::ClassBuilder<TouchPadAction>& c);
};
