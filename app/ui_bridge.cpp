/*
 * Reads widget values and performs user actions by first finding the right component on the
 * object. Readers return false and fill why when it is missing; actions return that reason, or the
 * engine's own answer, as a string. BoundControls searches the other way: it walks the open scenes
 * for active controls whose event bindings call a given operation. No state is kept between calls.
 */
#include "app/ui_bridge.h"

#include <cmath>

#include "platform/engine/runtime.h"
#include "platform/text_input.h"
#include "platform/widgets.h"

namespace ward360::app::ui {

using engine::Value;

namespace {

Value Vec(std::initializer_list<float> v) {
  std::vector<Value> items;
  for (float f : v) items.emplace_back(static_cast<double>(f));
  return Value::Array(std::move(items));
}

// Euler angles in [0, 360), as an engine's inspector shows them.
Value Angles(engine::Vector3 e) {
  // fmod keeps the sign of its input, so a negative remainder needs one more turn: -90 becomes
  // 270, while 725 gives 5.
  auto wrap = [](float a) {
    double d = std::fmod(static_cast<double>(a), 360.0);
    if (d < 0) d += 360.0;
    return static_cast<float>(d);
  };
  return Vec({wrap(e.x), wrap(e.y), wrap(e.z)});
}

bool Missing(engine::GameObject& o, const char* what, std::string& why) {
  why = o.path() + " has no " + what;
  return false;
}

template <class C>
void CollectBound(engine::GameObject& o, const std::string& cls, const std::string& op,
                  std::vector<engine::GameObject*>& out) {
  // An inactive object ends the walk for its whole subtree, since nothing below it can be active
  // in the hierarchy.
  if (!o.activeInHierarchy()) return;
  auto calls = [&](const std::vector<engine::EventBinding>& bindings) {
    // A binding may lack a target or an operation, or its target may be destroyed, so these are
    // ruled out before names are compared.
    for (auto& b : bindings)
      if (b.target && !b.target->destroyed() && b.op && b.op->name == op && b.target->classInfo() &&
          b.target->classInfo()->Is(cls))
        return true;
    return false;
  };
  // The toggle is asked only when the button did not match, and one flag serves both, so an object
  // is listed at most once however many bindings match.
  bool found = false;
  if (auto* btn = o.GetComponent<engine::Button>(); btn && btn->isActiveAndEnabled())
    found = calls(btn->onClick.bindings);
  if (!found)
    if (auto* t = o.GetComponent<engine::Toggle>(); t && t->isActiveAndEnabled())
      found = calls(t->onValueChanged.bindings);
  if (found) out.push_back(&o);
  for (auto& ch : o.children()) CollectBound<C>(*ch, cls, op, out);
}

}  // namespace

bool TextOf(engine::GameObject& o, std::string& out, std::string& why, bool* secret) {
  // Cleared first, so a failed lookup leaves no stale true in the caller's flag.
  if (secret) *secret = false;
  // The order decides for an object with several of these: text input, then dropdown, then plain
  // text. A secret input's text is still returned, so the caller must heed the flag before showing
  // it.
  if (auto* f = o.GetComponent<engine::InputField>()) {
    out = f->text();
    if (secret) *secret = f->isSecret();
    return true;
  }
  if (auto* d = o.GetComponent<engine::Dropdown>()) {
    out = d->captionString();
    return true;
  }
  if (auto* t = o.GetComponent<engine::Text>()) {
    out = t->text();
    return true;
  }
  return Missing(o, "text element, text input or dropdown", why);
}

bool IsSecretInput(const engine::GameObject& o) {
  auto* f = o.GetComponent<engine::InputField>();
  return f && f->isSecret();
}

bool PropOf(engine::GameObject& o, const std::string& name, Value& out, std::string& why) {
  if (name == "rotation") {
    out = Angles(o.transform().eulerAngles());
    return true;
  }
  if (name == "local_rotation") {
    out = Angles(o.transform().localEulerAngles());
    return true;
  }
  if (name == "position") {
    auto p = o.transform().anchoredPosition;
    out = Vec({p.x, p.y});
    return true;
  }
  if (name == "alpha") {
    auto a = engine::ObservedAlpha(o);
    if (!a) return Missing(o, "UI alpha or material (no canvas group, graphic or renderer)", why);
    out = Value(static_cast<double>(*a));
    return true;
  }
  if (name == "font_size") {
    auto* t = o.GetComponent<engine::Text>();
    if (!t) return Missing(o, "text element", why);
    out = Value(t->fontSize());
    return true;
  }
  if (name == "fill") {
    auto* i = o.GetComponent<engine::Image>();
    if (!i) return Missing(o, "image", why);
    out = Value(static_cast<double>(i->fillAmount()));
    return true;
  }
  if (name == "sprite") {
    auto* i = o.GetComponent<engine::Image>();
    if (!i) return Missing(o, "image", why);
    // An image without a sprite still succeeds, with an empty value; only a missing image is a
    // failure.
    out = i->sprite() ? Value(i->sprite()->key) : Value();
    return true;
  }
  if (name == "interactable") {
    // A control is asked before a canvas group, so with both present the group's own flag is not
    // what is reported.
    if (auto* s = o.GetComponent<engine::Selectable>()) {
      out = Value(s->IsInteractable());
      return true;
    }
    if (auto* g = o.GetComponent<engine::CanvasGroup>()) {
      out = Value(g->interactable);
      return true;
    }
    return Missing(o, "control or canvas group", why);
  }
  if (name == "on") {
    auto* t = o.GetComponent<engine::Toggle>();
    if (!t) return Missing(o, "toggle", why);
    out = Value(t->isOn());
    return true;
  }
  if (name == "value" || name == "options") {
    auto* d = o.GetComponent<engine::Dropdown>();
    if (!d) return Missing(o, "dropdown", why);
    if (name == "value") {
      out = Value(d->value());
    } else {
      std::vector<Value> items;
      for (auto& opt : d->options()) items.emplace_back(opt);
      out = Value::Array(std::move(items));
    }
    return true;
  }
  // Only an unknown name gets here; a known name on an unsuitable object has already returned its
  // own reason.
  why = "no property " + name;
  return false;
}

std::string Tap(engine::GameObject& o) { return engine::PointerClick(o); }

std::string SetToggle(engine::GameObject& o, bool on) {
  auto* t = o.GetComponent<engine::Toggle>();
  if (!t) return o.path() + " has no toggle";
  return engine::SetToggleByUser(*t, on);
}

std::string Type(engine::GameObject& o, const std::string& text) {
  auto* f = o.GetComponent<engine::InputField>();
  if (!f) return o.path() + " has no text input";
  return engine::TypeByUser(*f, text);
}

std::string Choose(engine::GameObject& o, int index) {
  auto* d = o.GetComponent<engine::Dropdown>();
  if (!d) return o.path() + " has no dropdown";
  return engine::ChooseByUser(*d, index);
}

std::vector<engine::GameObject*> BoundControls(const engine::Runtime& rt, const std::string& className,
                                               const std::string& operation) {
  // Parents come before their children in the result. The pointers do not own the objects, so they
  // must not be used after one is destroyed.
  std::vector<engine::GameObject*> out;
  for (auto& s : rt.openScenes())
    for (auto& r : s->roots()) CollectBound<void>(*r, className, operation, out);
  return out;
}

}  // namespace ward360::app::ui
