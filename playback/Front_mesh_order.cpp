/*
 * Sets the renderer's layer and order once, in Awake, so a later change to orderNum has no effect
 * by itself.
 */
#include "playback/Front_mesh_order.h"

void Front_mesh_order::Awake() {
  mRenderer = GetComponent<engine::Renderer>();
  if (!mRenderer) return;
  mRenderer->sortingLayerName = "Background";
  mRenderer->sortingOrder = orderNum;
}

void Front_mesh_order::Bind(engine::ClassBuilder<Front_mesh_order>& c) {
  c.Field("orderNum", &Front_mesh_order::orderNum);
}
ENGINE_REGISTER_COMPONENT(Front_mesh_order, "Front_mesh_order")
