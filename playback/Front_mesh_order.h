#pragma once
// Puts its object's renderer into the sorting layer "Background" at a sorting order set in the
// scene (1 unless set), so that it is drawn in a fixed place against the video spheres.
#include "platform/engine.h"
#include "platform/widgets.h"

class Front_mesh_order : public engine::Component {
 public:
  int orderNum = 1;
  engine::Ref<engine::Renderer> mRenderer;

  void Awake() override;
  static void Bind(engine::ClassBuilder<Front_mesh_order>& c);
};
