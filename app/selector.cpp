/*
 * Turns a selector into the live objects it names, by path, by a field read from a component found
 * by class name, or by the control bound to an operation. A lookup that finds nothing leaves the
 * list empty and fills why instead, so a caller can test the list and report the reason.
 */
#include "app/selector.h"

#include "app/ui_bridge.h"

namespace ward360::app {

Resolved Resolve(const Selector& s, const engine::Runtime& rt) {
  Resolved r;
  switch (s.kind) {
    case Selector::Kind::Path:
      if (auto* o = rt.FindPath(s.path))
        r.objects.push_back(o);
      else
        r.why = "no object " + s.path + " in the open scenes";
      break;
    case Selector::Kind::Field: {
      engine::Component* c = rt.FindComponentByName(s.className, true);
      if (!c) {
        r.why = "no component of class " + s.className + " in the open scenes";
        break;
      }
      const auto* f = c->classInfo() ? c->classInfo()->FindField(s.member) : nullptr;
      if (!f) {
        r.why = "the " + std::string(c->typeName()) + " on " + c->gameObject().path() + " has no field " + s.member;
        break;
      }
      f->objects(*c, s.index, r.objects);
      if (r.objects.empty()) r.why = s.Describe() + " (on " + c->gameObject().path() + ") refers to no object";
      break;
    }
    case Selector::Kind::Bound:
      r.objects = ui::BoundControls(rt, s.className, s.member);
      // Several controls may be bound to one operation; the first in the order of BoundControls
      // stands for them.
      if (r.objects.size() > 1) r.objects.resize(1);
      if (r.objects.empty()) r.why = "no active button or toggle is bound to " + s.className + "." + s.member;
      break;
  }
  return r;
}

}  // namespace ward360::app
