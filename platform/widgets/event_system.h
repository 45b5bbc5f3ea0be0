#pragma once
// The interface's event system: a raycast of a screen point against the interface, and pointer
// events (enter, exit, down, up, click, drags) delivered to the handlers of the object under it.
//
// Layout model, enough to decide what lies under a point: screen points are in pixels from the
// lower-left corner. A root canvas covers the rectangle from its anchored position to its
// anchored position plus its size (a canvas of size 1080 x 1920 at 0, 0 is the whole portrait
// screen). Below it each element's centre is its parent's centre plus its anchored position, and
// its size is its sizeDelta; both are scaled by the local scales above and at it. World-space
// canvases are laid out the same way: the model does not project; except that a curved one (an
// enabled CurvedCanvas on its object) is hit through the main camera, where its pointer's ray
// meets its surface (platform/curved_canvas.h), and its layout is about its centre.
//
// Nearest first: screen canvases before curved world ones, as they are drawn over them; then a
// canvas of higher sorting order before a lower one; then, among curved ones, the canvas nearer
// the camera; then what is drawn later (later siblings, children after their parents) before
// what is drawn earlier.
// A hit is a Graphic with raycastTarget on, active and enabled, under a canvas, inside its rect,
// and under no CanvasGroup whose blocksRaycasts is off.
#include <vector>

#include "platform/engine.h"

namespace engine {

class Graphic;
class Canvas;

struct RaycastResult {
  GameObject* gameObject = nullptr;
  Graphic* graphic = nullptr;
  Canvas* canvas = nullptr;
  int sortingOrder = 0;
  int depth = 0;  // draw order: higher is drawn later
  Vector2 screenPosition{};
  // A curved world canvas's: its object's distance from the camera, the order canvases are
  // drawn in; 0 on the screen.
  float worldDistance = 0;
  bool isValid() const { return gameObject != nullptr; }
};

struct PointerEventData {
  Vector2 position{};
  Vector2 delta{};
  Vector2 pressPosition{};
  int button = 0;  // 0: left (touches and gaze too)
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  GameObject* pointerEnter = nullptr;
  GameObject* pointerPress = nullptr;
  bool dragging = false;
};

// Handlers: components that take a kind of pointer event implement its interface.
class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IDeselectHandler {
 public:
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect() = 0;
};

// The first active, enabled handler H on the object itself.
template <class H>
H* GetEventHandler(const GameObject& o) {
  for (auto& c : o.components())
    if (auto* h = dynamic_cast<H*>(c.get()); h && c->isActiveAndEnabled()) return h;
  return nullptr;
}
// The object itself or its nearest parent that has a handler H (events bubble up to it).
template <class H>
GameObject* FindEventHandlerObject(GameObject* o) {
  for (; o; o = o->parent())
    if (GetEventHandler<H>(*o)) return o;
  return nullptr;
}
// Calls every active, enabled handler H of the object; whether there was one.
template <class H>
bool ExecuteEvent(GameObject* o, PointerEventData& e, void (H::*fn)(PointerEventData&)) {
  if (!o) return false;
  bool any = false;
  // Index loop over a snapshot: a handler may add components.
  std::vector<H*> hs;
  for (auto& c : o->components())
    if (auto* h = dynamic_cast<H*>(c.get()); h && c->isActiveAndEnabled()) hs.push_back(h);
  for (auto* h : hs) {
    (h->*fn)(e);
    any = true;
  }
  return any;
}

bool SendPointerEnter(GameObject& o, PointerEventData& e);
bool SendPointerExit(GameObject& o, PointerEventData& e);
bool SendPointerDown(GameObject& o, PointerEventData& e);
bool SendPointerUp(GameObject& o, PointerEventData& e);
bool SendPointerClick(GameObject& o, PointerEventData& e);
bool SendBeginDrag(GameObject& o, PointerEventData& e);
bool SendDrag(GameObject& o, PointerEventData& e);
bool SendEndDrag(GameObject& o, PointerEventData& e);

// One per process (and so per runtime). Holds the state of the one pointer it follows (mouse
// or touch) and the selected object; pointers to freed objects are dropped as they go.
class EventSystem {
 public:
  static EventSystem& current();

  // Hits under a point of the open scenes, nearest first.
  void RaycastAll(const PointerEventData& e, std::vector<RaycastResult>& out) const;
  std::vector<RaycastResult> RaycastAll(Vector2 screenPoint) const;

  // The pointer moved: exit and enter as the handler under it changes; drags while pressed.
  void PointerMove(Vector2 screenPoint);
  // Press: down to the pressed handler; the selection moves to it (deselecting text inputs).
  void PointerDown(Vector2 screenPoint);
  // Release: up to the pressed handler, click when released over it, end of any drag.
  void PointerUp(Vector2 screenPoint);
  // Move, press and release at one point.
  void Click(Vector2 screenPoint);

  GameObject* hovered() const { return hovered_; }
  GameObject* pressed() const { return pressed_; }
  GameObject* currentSelectedGameObject() const { return selected_; }
  // The previous selection's deselect handlers run first.
  void SetSelectedGameObject(GameObject* o);
  // Pixels a pressed pointer moves before a drag begins.
  float dragThreshold = 10;
  // Forgets the pointer state (no events).
  void Reset();

 private:
  EventSystem();
  static void OnObjectFreed(GameObject& o);
  PointerEventData MakeEvent(Vector2 screenPoint) const;
  void SetHovered(GameObject* target, PointerEventData& e);
  GameObject* hovered_ = nullptr;  // object of the enter handler under the pointer
  GameObject* pressed_ = nullptr;  // object of the click (or down) handler pressed
  GameObject* dragged_ = nullptr;  // object of the drag handler
  GameObject* selected_ = nullptr;
  Vector2 position_{}, pressPosition_{};
  bool down_ = false, dragging_ = false;
};

}  // namespace engine
