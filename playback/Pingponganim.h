#pragma once
// A staggered pulse over a group: each child's UI alpha goes back and forth to 1 for ever, the
// children starting step_ti seconds apart. Disabling it stops every tween of the scene, fades
// of spheres and panels included, where they are.
#include "platform/engine.h"

class Pingponganim : public engine::Component {
 public:
  float step_ti = 0.5f;  // seconds between the starts of two neighbouring children
  float speed = 2;       // seconds of one fade
  engine::Ref<engine::GameObject> parent_obj;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void start_anim();
  engine::Routine anim(engine::Ref<engine::GameObject> iconTransform, float ti);
  static void Bind(engine::ClassBuilder<Pingponganim>& c);
};
