/*
 * Copies the scene's layernum to the renderer's queue once, in Start; an object without a renderer
 * is left alone.
 */
#include "playback/Front_material_custom.h"

#include "platform/widgets.h"

void Front_material_custom::Start() {
  if (auto* r = GetComponent<engine::Renderer>()) r->renderQueue = layernum;
}

void Front_material_custom::Bind(engine::ClassBuilder<Front_material_custom>& c) {
  c.Field("layernum", &Front_material_custom::layernum);
}
ENGINE_REGISTER_COMPONENT(Front_material_custom, "Front_material_custom")
