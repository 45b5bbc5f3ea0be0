/*
 * Turns the screen points of one pointer into events on interface objects. Each move, press or
 * release builds an event through MakeEvent, which raycasts the open scenes and keeps the nearest
 * hit; the handler's object is then searched from that hit upwards through its parents. The
 * hovered, pressed, dragged and selected objects are kept between calls, so a press must come
 * before the release that ends it. Handlers run in the middle of these calls and may free objects,
 * which is why OnObjectFreed clears the stored pointers and some are tested again after a send.
 */
#include "platform/widgets/event_system.h"

#include <algorithm>
#include <cmath>

#include "platform/curved_canvas.h"
#include "platform/widgets/graphic.h"

namespace engine {

// The senders address the object itself and do not bubble; callers find the right object first.
// The result tells whether an active, enabled handler was there.
bool SendPointerEnter(GameObject& o, PointerEventData& e) {
  return ExecuteEvent(&o, e, &IPointerEnterHandler::OnPointerEnter);
}
bool SendPointerExit(GameObject& o, PointerEventData& e) {
  return ExecuteEvent(&o, e, &IPointerExitHandler::OnPointerExit);
}
bool SendPointerDown(GameObject& o, PointerEventData& e) {
  return ExecuteEvent(&o, e, &IPointerDownHandler::OnPointerDown);
}
bool SendPointerUp(GameObject& o, PointerEventData& e) { return ExecuteEvent(&o, e, &IPointerUpHandler::OnPointerUp); }
bool SendPointerClick(GameObject& o, PointerEventData& e) {
  return ExecuteEvent(&o, e, &IPointerClickHandler::OnPointerClick);
}
bool SendBeginDrag(GameObject& o, PointerEventData& e) { return ExecuteEvent(&o, e, &IBeginDragHandler::OnBeginDrag); }
bool SendDrag(GameObject& o, PointerEventData& e) { return ExecuteEvent(&o, e, &IDragHandler::OnDrag); }
bool SendEndDrag(GameObject& o, PointerEventData& e) { return ExecuteEvent(&o, e, &IEndDragHandler::OnEndDrag); }

namespace {

// Walks a tree parents first, so the running depth is the draw order. The hits of a curved
// canvas's inner walk go to the same list.
struct RaycastWalk {
  Vector2 point;
  std::vector<RaycastResult>& out;
  int depth = 0;
  float worldDistance = 0;  // of the curved canvas being walked; 0 on the screen
  Vector2 screen{};         // the pointer's screen point

  // A curved world canvas is walked at the point where the pointer's ray meets it, in its own
  // units; false when the ray misses it.
  bool Enter(GameObject& o, Canvas& own, bool blocked) {
    auto* cc = o.GetComponent<CurvedCanvas>();
    if (own.renderMode != Canvas::RenderMode::WorldSpace || !cc || !cc->enabled()) return false;
    std::optional<Ray> ray = PointerRay(cc, point);
    std::optional<CanvasHit> hit = ray ? RayOnCanvas(own, *ray) : std::nullopt;
    // True means the canvas has been dealt with, even on a miss, so Visit does not go on to lay it
    // out flat.
    if (!hit) return true;
    // Visit will place the canvas's centre at this same spot, so adding the hit's offset lines the
    // two up.
    Vector2 centre = o.transform().anchoredPosition + own.RootSize() * 0.5f;
    // The distance is kept above zero, as zero marks a hit on the screen.
    RaycastWalk inner{centre + hit->point, out, depth,
                      std::max(1e-6f, (o.transform().position() - ray->origin).Length()), screen};
    // The entered flag stops Visit from calling Enter for this canvas again.
    inner.Visit(o, {}, {1, 1}, nullptr, blocked, true);
    depth = inner.depth;
    return true;
  }

  // centre and scale are the parent's; canvas is the nearest canvas above (none: not interface).
  void Visit(GameObject& o, Vector2 parentCentre, Vector2 parentScale, Canvas* canvas, bool blocked,
             bool entered = false) {
    if (!o.activeInHierarchy()) return;
    const Transform& t = o.transform();
    auto* own = o.GetComponent<Canvas>();
    if (own && !own->enabled()) own = nullptr;
    // Only a canvas with none above it can be entered as curved; a nested one is laid out within
    // its parent canvas.
    if (!canvas && own && !entered && Enter(o, *own, blocked)) return;
    // A curved canvas's own scale places it in the world; its layout is in its own units.
    Vector2 scale = entered ? Vector2{1, 1} : Vector2{parentScale.x * t.localScale.x, parentScale.y * t.localScale.y};
    Vector2 size{t.sizeDelta.x * scale.x, t.sizeDelta.y * scale.y};
    Vector2 centre;
    // Outside any canvas nothing can be hit, but a canvas may sit further down, and scales add up
    // on the way to it.
    if (!canvas && !own) {
      for (auto& ch : o.children()) Visit(*ch, {}, scale, nullptr, blocked);
      return;
    }
    if (!canvas) {
      Vector2 own_size = own->RootSize();
      size = {own_size.x * scale.x, own_size.y * scale.y};
      centre = t.anchoredPosition + size * 0.5f;  // a root canvas: lower-left at its position
    } else {
      // The position is in the parent's units, so the object's own scale does not move it: parent
      // centre 540, position 100 and parent scale 0.5 give 590.
      centre = {parentCentre.x + t.anchoredPosition.x * parentScale.x,
                parentCentre.y + t.anchoredPosition.y * parentScale.y};
    }
    // From here down, hits take the sorting order of this nested canvas.
    if (own) canvas = own;
    if (auto* g = o.GetComponent<CanvasGroup>(); g && g->enabled()) {
      // The order matters: the inherited block is lifted first, then the group's own setting can
      // block again.
      if (g->ignoreParentGroups) blocked = false;
      if (!g->blocksRaycasts) blocked = true;
    }
    // Blocked objects are counted too, which keeps depths unique within a walk.
    int myDepth = depth++;
    if (!blocked) {
      auto* gr = o.GetComponent<Graphic>();
      if (gr && gr->enabled() && gr->raycastTarget && size.x > 0 && size.y > 0 &&
          std::fabs(point.x - centre.x) <= size.x * 0.5f && std::fabs(point.y - centre.y) <= size.y * 0.5f) {
        RaycastResult r;
        r.gameObject = &o;
        r.graphic = gr;
        r.canvas = canvas;
        r.sortingOrder = canvas->sortingOrder;
        r.depth = myDepth;
        r.screenPosition = screen;
        r.worldDistance = worldDistance;
        out.push_back(r);
      }
    }
    for (auto& ch : o.children()) Visit(*ch, centre, scale, canvas, blocked);
  }
};

float Distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

EventSystem::EventSystem() { GameObject::AddFreeListener(&EventSystem::OnObjectFreed); }

EventSystem& EventSystem::current() {
  static auto* es = new EventSystem();  // never freed, as the free listener may call in at exit
  return *es;
}

void EventSystem::OnObjectFreed(GameObject& o) {
  // Addresses are only compared here; nothing is called on the object. With no pressed object
  // left, a later PointerUp returns at once.
  auto& es = current();
  for (GameObject** p : {&es.hovered_, &es.pressed_, &es.dragged_, &es.selected_})
    if (*p == &o) *p = nullptr;
  if (!es.pressed_) es.down_ = es.dragging_ = false;
}

void EventSystem::RaycastAll(const PointerEventData& e, std::vector<RaycastResult>& out) const {
  out.clear();
  if (!Runtime::Exists()) return;
  // The position is passed twice: an inner walk replaces the first with a canvas point, while the
  // second stays the screen point reported in hits.
  RaycastWalk walk{e.position, out, 0, 0, e.position};
  for (auto& s : Runtime::Current().openScenes())
    for (auto& r : s->roots()) walk.Visit(*r, {}, {1, 1}, nullptr, false);
  // The keys apply in turn: a screen hit of order 0 still precedes a curved one of order 5, and
  // depth decides only between hits equal in the rest.
  std::stable_sort(out.begin(), out.end(), [](const RaycastResult& a, const RaycastResult& b) {
    if ((a.worldDistance > 0) != (b.worldDistance > 0)) return a.worldDistance == 0;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    if (a.worldDistance != b.worldDistance) return a.worldDistance < b.worldDistance;
    return a.depth > b.depth;
  });
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screenPoint) const {
  std::vector<RaycastResult> out;
  PointerEventData e;
  e.position = screenPoint;
  RaycastAll(e, out);
  return out;
}

PointerEventData EventSystem::MakeEvent(Vector2 screenPoint) const {
  PointerEventData e;
  e.position = screenPoint;
  // Measured from the last stored position, so callers update position_ only after making the
  // event.
  e.delta = screenPoint - position_;
  e.pressPosition = pressPosition_;
  e.pointerEnter = hovered_;
  e.pointerPress = pressed_;
  e.dragging = dragging_;
  std::vector<RaycastResult> hits;
  RaycastAll(e, hits);
  if (!hits.empty()) e.pointerCurrentRaycast = hits.front();
  return e;
}

void EventSystem::SetHovered(GameObject* target, PointerEventData& e) {
  if (target == hovered_) return;
  if (GameObject* old = hovered_) {
    // Cleared before the exit event, so its handlers see no hovered object.
    hovered_ = nullptr;
    SendPointerExit(*old, e);
  }
  hovered_ = target;
  e.pointerEnter = target;
  if (target) SendPointerEnter(*target, e);
}

void EventSystem::PointerMove(Vector2 screenPoint) {
  PointerEventData e = MakeEvent(screenPoint);
  position_ = screenPoint;
  // Hover follows enter handlers alone; the exit event goes to the object that was entered.
  SetHovered(FindEventHandlerObject<IPointerEnterHandler>(e.pointerCurrentRaycast.gameObject), e);
  if (!down_ || !dragged_) return;
  // With a threshold of 10, a press at 100, 100 becomes a drag at 106, 108, exactly 10 away.
  if (!dragging_ && Distance(screenPoint, pressPosition_) >= dragThreshold) {
    dragging_ = e.dragging = true;
    SendBeginDrag(*dragged_, e);
  }
  // Tested again, as a begin handler may have freed the object. The move that begins a drag also
  // sends its first drag event.
  if (dragging_ && dragged_) SendDrag(*dragged_, e);
}

void EventSystem::PointerDown(Vector2 screenPoint) {
  PointerMove(screenPoint);
  pressPosition_ = screenPoint;
  PointerEventData e = MakeEvent(screenPoint);
  GameObject* hit = e.pointerCurrentRaycast.gameObject;
  GameObject* down = FindEventHandlerObject<IPointerDownHandler>(hit);
  GameObject* click = FindEventHandlerObject<IPointerClickHandler>(hit);
  down_ = true;
  dragging_ = false;
  // Up goes to this object but down to the nearest down handler, and the two can differ: a child
  // may get the down while its parent gets the up and the click.
  pressed_ = click ? click : down;
  dragged_ = FindEventHandlerObject<IDragHandler>(hit);
  e.pointerPress = pressed_;
  e.pointerPressRaycast = e.pointerCurrentRaycast;
  // Pressing where neither handler is found clears the selection.
  SetSelectedGameObject(down ? down : click);
  if (down) SendPointerDown(*down, e);
}

void EventSystem::PointerUp(Vector2 screenPoint) {
  if (!down_) return;
  PointerEventData e = MakeEvent(screenPoint);
  position_ = screenPoint;
  // The press is copied and cleared before any handler runs, while the event made above still
  // carries it.
  GameObject* pressed = pressed_;
  bool dragged = dragging_;
  down_ = dragging_ = false;
  pressed_ = nullptr;
  if (pressed) SendPointerUp(*pressed, e);
  // A drag makes the press no click, as users of touch screens expect.
  if (pressed && !dragged &&
      pressed == FindEventHandlerObject<IPointerClickHandler>(e.pointerCurrentRaycast.gameObject))
    SendPointerClick(*pressed, e);
  // The member is read here, not a copy, so an object freed by the up or click handlers gets no
  // end event.
  if (dragged && dragged_) SendEndDrag(*dragged_, e);
  dragged_ = nullptr;
}

void EventSystem::Click(Vector2 screenPoint) {
  PointerDown(screenPoint);
  PointerUp(screenPoint);
}

void EventSystem::SetSelectedGameObject(GameObject* o) {
  if (o == selected_) return;
  GameObject* old = selected_;
  // Set before the handlers run, so they already see the new selection.
  selected_ = o;
  if (!old) return;
  std::vector<IDeselectHandler*> hs;
  // Disabled handlers are told as well, unlike in ExecuteEvent; only destroyed ones are left out.
  for (auto& c : old->components())
    if (auto* h = dynamic_cast<IDeselectHandler*>(c.get()); h && !c->destroyed()) hs.push_back(h);
  for (auto* h : hs) h->OnDeselect();
}

void EventSystem::Reset() {
  hovered_ = pressed_ = dragged_ = selected_ = nullptr;
  down_ = dragging_ = false;
  position_ = pressPosition_ = {};
}

}  // namespace engine
