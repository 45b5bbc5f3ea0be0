#pragma once
// Puts its object's material at a draw-queue position set in the scene (4000 unless set).
#include "platform/engine.h"

class Front_material_custom : public engine::Component {
 public:
  int layernum = 4000;

  void Start() override;
  static void Bind(engine::ClassBuilder<Front_material_custom>& c);
};
