#include "app/conditions.h"

#include <cmath>
#include <functional>

#include "app/selector.h"
#include "app/ui_bridge.h"
#include "platform/local_store.h"

namespace ward360::app {

using engine::Value;

namespace {

constexpr double kDefaultTolerance = 1e-4;

std::string Quoted(const std::string& s) { return Value(s).Dump(); }

Value FromJson(const nlohmann::ordered_json& j) {
  std::string err;
  Value v;
  Value::Parse(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), v, err);
  return v;
}

std::string StoreText(const engine::StoreValue& v) {
  if (auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
  return Quoted(std::get<std::string>(v));
}

// Every object of the selector holds: ok, or the first that does not, in words.
Outcome Every(const Condition& c, const EvalContext& ctx, std::string expected,
              const std::function<bool(const engine::GameObject&)>& holds,
              const std::function<std::string(const engine::GameObject&)>& whyNot, const char* word) {
  Outcome o;
  o.expected = c.selector.Describe() + std::move(expected);
  Resolved r = Resolve(c.selector, ctx.runtime);
  if (r.objects.empty()) {
    o.seen = r.why;
    return o;
  }
  for (auto* obj : r.objects) {
    if (holds(*obj)) continue;
    o.seen = whyNot(*obj);
    return o;
  }
  o.ok = true;
  o.seen = r.objects.size() == 1 ? r.objects[0]->path() + " " + word
                                 : std::to_string(r.objects.size()) + " objects " + word;
  return o;
}

Outcome Activity(const Condition& c, const EvalContext& ctx, bool wantActive) {
  return Every(
      c, ctx, wantActive ? " to be active" : " to be inactive",
      [&](const engine::GameObject& obj) { return obj.activeInHierarchy() == wantActive; },
      [&](const engine::GameObject& obj) {
        if (!wantActive) return obj.path() + " active";
        std::string cause = "its own flag is off";
        if (obj.activeSelf())
          for (auto* p = obj.parent(); p; p = p->parent())
            if (!p->activeSelf()) cause = p->path() + " is inactive";
        return obj.path() + " inactive (" + cause + ")";
      },
      wantActive ? "active" : "inactive");
}

// What a person sees of twins: shown when at least one is active in the hierarchy, hidden when
// none is.
Outcome Seen(const Condition& c, const EvalContext& ctx, bool wantShown) {
  Outcome o;
  o.expected = c.selector.Describe() + (wantShown ? " to be shown" : " to be hidden");
  Resolved r = Resolve(c.selector, ctx.runtime);
  if (r.objects.empty()) {
    o.seen = r.why;
    return o;
  }
  const engine::GameObject* shown = nullptr;
  for (auto* obj : r.objects)
    if (obj->activeInHierarchy()) shown = obj;
  o.ok = (shown != nullptr) == wantShown;
  if (shown)
    o.seen = shown->path() + " shown";
  else
    o.seen = r.objects.size() == 1 ? r.objects[0]->path() + " hidden"
                                   : "none of " + std::to_string(r.objects.size()) + " objects shown";
  return o;
}

// The flags themselves, as twins are set alike: every object's own flag on, or off.
Outcome OwnFlag(const Condition& c, const EvalContext& ctx, bool wantOn) {
  return Every(
      c, ctx, wantOn ? " to have its own flag on" : " to have its own flag off",
      [&](const engine::GameObject& obj) { return obj.activeSelf() == wantOn; },
      [&](const engine::GameObject& obj) {
        return obj.path() + (wantOn ? " has its own flag off" : " has its own flag on");
      },
      wantOn ? "on" : "off");
}

Outcome Text(const Condition& c, const EvalContext& ctx) {
  Outcome o;
  o.expected = "text of " + c.selector.Describe() + (c.contains ? " to contain " : " to equal ") + Quoted(c.text);
  Resolved r = Resolve(c.selector, ctx.runtime);
  if (r.objects.empty()) {
    o.seen = r.why;
    return o;
  }
  std::string text, why;
  bool secret = false;
  if (!ui::TextOf(*r.objects[0], text, why, &secret)) {
    o.seen = why;
    return o;
  }
  if (secret) o.expected = "text of " + c.selector.Describe() + (c.contains ? " to contain " : " to equal ") + "[redacted]";
  o.seen = secret ? "a hidden text of " + std::to_string(text.size()) + " bytes" : Quoted(text);
  o.ok = c.contains ? text.find(c.text) != std::string::npos : text == c.text;
  return o;
}

Outcome Prop(const Condition& c, const EvalContext& ctx) {
  Outcome o;
  o.expected = c.prop + " of " + c.selector.Describe() + " to equal " + c.value.Dump();
  if (c.tolerance >= 0) o.expected += " (within " + Value(c.tolerance).Dump() + ")";
  Resolved r = Resolve(c.selector, ctx.runtime);
  if (r.objects.empty()) {
    o.seen = r.why;
    return o;
  }
  Value actual;
  std::string why;
  if (!ui::PropOf(*r.objects[0], c.prop, actual, why)) {
    o.seen = why;
    return o;
  }
  o.seen = actual.Dump();
  bool angles = c.prop == "rotation" || c.prop == "local_rotation";
  o.ok = ValuesMatch(c.value, actual, c.tolerance >= 0 ? c.tolerance : kDefaultTolerance, angles);
  return o;
}

Outcome SceneOpen(const Condition& c, const EvalContext& ctx) {
  Outcome o;
  o.expected = "scene " + Quoted(c.text) + " to be open";
  std::string names;
  for (auto& s : ctx.runtime.openScenes()) {
    if (s->name() == c.text) o.ok = true;
    names += (names.empty() ? "" : ", ") + Quoted(s->name());
  }
  o.seen = names.empty() ? "no open scene" : "open: " + names;
  return o;
}

Outcome Store(const Condition& c, bool absent) {
  Outcome o;
  o.expected = "store " + c.text + (absent ? " to be absent" : " to equal " + c.value.Dump());
  if (!engine::LocalStore::Installed()) {
    o.seen = "no local store";
    return o;
  }
  auto v = engine::LocalStore::Get().Get(c.text);
  if (!v) {
    o.seen = "no value";
    o.ok = absent;
    return o;
  }
  o.seen = StoreText(*v);
  if (absent) return o;
  if (auto* i = std::get_if<int32_t>(&*v))
    o.ok = c.value.isInt() && c.value.asInt() == *i;
  else
    o.ok = c.value.isString() && c.value.asString() == std::get<std::string>(*v);
  if (!o.ok && (c.value.isInt() != std::holds_alternative<int32_t>(*v)))
    o.seen += std::holds_alternative<int32_t>(*v) ? " (an integer)" : " (a string)";
  return o;
}

// The last few of a kind, for "saw".
std::string Recent(const std::vector<const Event*>& events, const char* field, size_t most = 3) {
  if (events.empty()) return "none";
  std::string out;
  size_t from = events.size() > most ? events.size() - most : 0;
  if (from > 0) out = "... ";
  for (size_t i = from; i < events.size(); ++i) {
    auto it = events[i]->fields.find(field);
    std::string v = it == events[i]->fields.end() ? "" : it->is_string() ? it->get<std::string>() : it->dump();
    out += (i > from ? ", " : "") + Quoted(v);
  }
  return out;
}

Outcome Contains(const Condition& c, const EvalContext& ctx, const char* ev, const char* field, const char* what) {
  Outcome o;
  o.expected = std::string(what) + " containing " + Quoted(c.text);
  auto events = ctx.events.OfKind(ev);
  for (auto* e : events) {
    auto it = e->fields.find(field);
    if (it != e->fields.end() && it->is_string() && it->get<std::string>().find(c.text) != std::string::npos) {
      o.ok = true;
      o.seen = Quoted(it->get<std::string>());
      return o;
    }
  }
  o.seen = Recent(events, field);
  return o;
}

bool RequestMatches(const Event& e, const Value& want) {
  if (!e.fields.contains("ok")) return false;  // started, not completed
  for (auto& [k, v] : want.members()) {
    auto it = e.fields.find(k);
    if (it == e.fields.end()) return false;
    if (v.isString()) {
      // Kinds match whole; targets and details by a part, as log lines do.
      if (!it->is_string()) return false;
      const std::string s = it->get<std::string>();
      if (k == "kind" ? s != v.asString() : s.find(v.asString()) == std::string::npos) return false;
    } else if (!ValuesMatch(v, FromJson(*it), kDefaultTolerance)) {
      return false;
    }
  }
  return true;
}

Outcome Request(const Condition& c, const EvalContext& ctx) {
  Outcome o;
  o.expected = "a completed request " + c.value.Dump();
  std::vector<const Event*> sameKind;
  for (auto* e : ctx.events.OfKind("request")) {
    if (RequestMatches(*e, c.value)) {
      o.ok = true;
      o.seen = e->fields.dump();
      return o;
    }
    if (e->fields.value("kind", "") == c.value.Find("kind")->asString()) sameKind.push_back(e);
  }
  if (sameKind.empty()) {
    o.seen = "no completed request of kind " + c.value.Find("kind")->asString();
  } else {
    o.seen = sameKind.back()->fields.dump();
    if (sameKind.size() > 1) o.seen = "the last of " + std::to_string(sameKind.size()) + ": " + o.seen;
  }
  return o;
}

Outcome Screen(const Condition& c, const EvalContext& ctx) {
  Outcome o;
  o.expected = "screen " + c.value.Dump();
  ScreenView s;
  if (!ctx.screen || !ctx.screen(s)) {
    o.seen = "no screen state";
    return o;
  }
  o.seen = "orientation " + Quoted(s.orientation) + ", autorotate portrait " + (s.portrait ? "on" : "off") +
           ", portrait_upside_down " + (s.portraitUpsideDown ? "on" : "off") + ", landscape_left " +
           (s.landscapeLeft ? "on" : "off") + ", landscape_right " + (s.landscapeRight ? "on" : "off");
  o.ok = true;
  if (const Value* want = c.value.Find("orientation")) o.ok = want->asString() == s.orientation;
  if (const Value* flags = c.value.Find("autorotate"))
    for (auto& [k, b] : flags->members()) {
      bool have = k == "portrait"               ? s.portrait
                  : k == "portrait_upside_down" ? s.portraitUpsideDown
                  : k == "landscape_left"       ? s.landscapeLeft
                                                : s.landscapeRight;
      if (have != b.asBool()) o.ok = false;
    }
  return o;
}

}  // namespace

bool ValuesMatch(const Value& expected, const Value& actual, double tolerance, bool angles) {
  if (expected.isNumber() && actual.isNumber()) {
    double d = expected.asDouble() - actual.asDouble();
    if (angles) d = std::remainder(d, 360.0);
    return std::fabs(d) <= tolerance;
  }
  if (expected.isArray() && actual.isArray()) {
    if (expected.items().size() != actual.items().size()) return false;
    for (size_t i = 0; i < expected.items().size(); ++i)
      if (!ValuesMatch(expected.items()[i], actual.items()[i], tolerance, angles)) return false;
    return true;
  }
  return expected == actual;
}

Outcome Evaluate(const Condition& c, const EvalContext& ctx) {
  using K = Condition::Kind;
  switch (c.kind) {
    case K::Active: return Activity(c, ctx, true);
    case K::Inactive: return Activity(c, ctx, false);
    case K::Shown: return Seen(c, ctx, true);
    case K::Hidden: return Seen(c, ctx, false);
    case K::ActiveSelf: return OwnFlag(c, ctx, true);
    case K::InactiveSelf: return OwnFlag(c, ctx, false);
    case K::Text: return Text(c, ctx);
    case K::Prop: return Prop(c, ctx);
    case K::Scene: return SceneOpen(c, ctx);
    case K::Store: return Store(c, false);
    case K::StoreAbsent: return Store(c, true);
    case K::Log: return Contains(c, ctx, "log", "msg", "a log line");
    case K::Url: return Contains(c, ctx, "url", "address", "an opened address");
    case K::Request: return Request(c, ctx);
    case K::Screen: return Screen(c, ctx);
    case K::All: {
      for (auto& child : c.children) {
        Outcome o = Evaluate(child, ctx);
        if (!o.ok) return o;
      }
      Outcome o;
      o.ok = true;
      o.expected = "all of " + std::to_string(c.children.size()) + " conditions";
      o.seen = "all hold";
      return o;
    }
    case K::Not: {
      Outcome inner = Evaluate(c.children[0], ctx);
      Outcome o;
      o.ok = !inner.ok;
      o.expected = "not (" + inner.expected + ")";
      o.seen = inner.seen;
      return o;
    }
  }
  return {};
}

}  // namespace ward360::app
