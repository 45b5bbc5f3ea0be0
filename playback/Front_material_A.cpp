#include "playback/Front_material_A.h"

#include "platform/widgets.h"

void Front_material_A::Start() {
  layernum = 3003;
  if (auto* r = GetComponent<engine::Renderer>()) r->renderQueue = layernum;
}

// The position is fixed: nothing for a scene to set.
void Front_material_A::Bind(engine::ClassBuilder<Front_material_A>&) {}
ENGINE_REGISTER_COMPONENT(Front_material_A, "Front_material_A")
