#include "delivery/LockButtonAction.h"

#include "platform/device.h"

void LockButtonAction::clickEvents() {
  curTxt = nullptr;
  auto& children = gameObject().children();
  if (!children.empty()) curTxt = children.front()->GetComponent<engine::Text>();
  if (!curTxt) return;
  curTxt->SetFontSize(70);
  curTxt->SetText(kLockedText);
}

bool LockButtonAction::PointerOver() const {
  // The interface pointer (a gaze rests on it, or a mouse hovers) ...
  if (auto* s = GetComponent<engine::Selectable>(); s && s->isPointerInside()) return true;
  // ... or the mouse's ray meets the object's own collider.
  auto* cam = engine::Camera::main();
  if (!cam || !GetComponent<engine::Collider>()) return false;
  auto hit = engine::Physics::Raycast(cam->ScreenPointToRay(engine::Input::mousePosition()));
  return hit && &hit->collider->gameObject() == &gameObject();
}

void LockButtonAction::Update() {
  if (PointerOver()) clickEvents();
}

void LockButtonAction::Bind(engine::ClassBuilder<LockButtonAction>& c) {
  c.Operation("clickEvents", &LockButtonAction::clickEvents);
}
ENGINE_REGISTER_COMPONENT(LockButtonAction, "LockButtonAction")
