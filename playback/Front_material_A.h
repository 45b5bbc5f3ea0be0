#pragma once
// Puts its object's material at draw-queue position 3003, in front of the video spheres.
#include "platform/engine.h"

class Front_material_A : public engine::Component {
 public:
  int layernum = 3003;

  void Start() override;
  static void Bind(engine::ClassBuilder<Front_material_A>& c);
};
