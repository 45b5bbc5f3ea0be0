/*
 * Flattens a scene's parsed tree into a list of entries and answers path, component and binding
 * lookups on it. The constructor walks the tree once and gives each object a counterpart in a
 * shadow scene; a lookup then goes from path to shadow object to entry. TargetOf chains that
 * lookup with the component search. Entries and returned fields point into the caller's scene
 * value, so that value must outlive the index and stay unchanged.
 */
#include "app/scene_index.h"

#include <cmath>

#include "platform/engine/error.h"
#include "platform/engine/registry.h"

namespace ward360::app {

// 3.0 gives 3, while 3.5, 2147483648 and NaN give nothing. The range test comes before the cast
// and keeps results within 32 bits.
std::optional<int64_t> IntOf(const engine::Value* v) {
  if (!v || !v->isNumber()) return std::nullopt;
  const double d = v->asDouble();
  if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0) return std::nullopt;
  return static_cast<int64_t>(d);
}

bool AnswersTo(std::string_view type, std::string_view className) {
  const engine::ClassInfo* info = engine::Registry::Get().Find(type);
  return info ? info->Is(className) : type == className;
}

SceneIndex::Target SceneIndex::TargetOf(const Binding& b, const std::string& where) const {
  const std::string named = where + ": " + b.field + ": " + b.component + "." + b.op;
  Target t{Find(b.target), nullptr, {}};
  if (!t.object) throw engine::Error(named + ": the target \"" + b.target + "\" is not an object of the scene");
  t.fields = Fields(*t.object->value, b.component, &t.type);
  if (!t.fields) throw engine::Error(named + ": the object " + t.object->path + " has no " + b.component);
  return t;
}

// Bindings are recognised by shape alone: an object in an array field with string target,
// component and op. Anything else is passed over silently, and the strings that visit receives are
// references into object.
void ForEachBinding(const engine::Value& object, const std::function<void(const Binding&)>& visit) {
  const engine::Value* comps = object.Find("components");
  if (!comps || !comps->isArray()) return;
  for (auto& c : comps->items()) {
    const engine::Value* fields = c.isObject() ? c.Find("fields") : nullptr;
    if (!fields || !fields->isObject()) continue;
    for (auto& [name, value] : fields->members()) {
      if (!value.isArray()) continue;
      for (auto& b : value.items()) {
        if (!b.isObject()) continue;
        const engine::Value* target = b.Find("target");
        const engine::Value* component = b.Find("component");
        const engine::Value* op = b.Find("op");
        if (!target || !target->isString() || !component || !component->isString() || !op || !op->isString()) continue;
        const engine::Value* dynamic = b.Find("dynamic");
        visit(Binding{name, target->asString(), component->asString(), op->asString(), b.Find("arg"),
                      dynamic && dynamic->isBool() && dynamic->asBool()});
      }
    }
  }
}

SceneIndex::SceneIndex(const engine::Value& scene) {
  if (const engine::Value* list = scene.isObject() ? scene.Find("objects") : nullptr) Add(*list, nullptr, nullptr);
}

void SceneIndex::Add(const engine::Value& list, engine::GameObject* parent, const Object* parentEntry) {
  if (!list.isArray()) return;
  for (auto& o : list.items()) {
    if (!o.isObject()) continue;
    const engine::Value* name = o.Find("name");
    // A nameless object still gets an entry, so its children are indexed below it.
    std::string n = name && name->isString() ? name->asString() : "?";
    engine::GameObject& shadow = parent ? parent->CreateChild(std::move(n)) : shadow_.CreateRoot(std::move(n));
    objects_.push_back({shadow.path(), &o, parentEntry});
    // A deque's push_back leaves existing elements where they are, so this pointer holds while the
    // recursion adds more.
    const Object* entry = &objects_.back();
    byShadow_[&shadow] = entry;
    if (const engine::Value* children = o.Find("children")) Add(*children, &shadow, entry);
  }
}

const SceneIndex::Object* SceneIndex::Find(std::string_view path) const {
  // Add stores the addresses of created objects, so a null from the resolver matches no key and
  // ends as null here.
  auto it = byShadow_.find(shadow_.FindPath(path));
  return it == byShadow_.end() ? nullptr : it->second;
}

const SceneIndex::Object* SceneIndex::FindRef(const engine::Value& ref) const {
  const engine::Value* path = ref.isObject() ? ref.Find("ref") : nullptr;
  return path && path->isString() ? Find(path->asString()) : nullptr;
}

// Compares addresses, so both entries must come from the same index.
bool SceneIndex::Within(const Object& o, const Object& ancestor) {
  for (const Object* p = &o; p; p = p->parent)
    if (p == &ancestor) return true;
  return false;
}

const engine::Value* SceneIndex::Fields(const engine::Value& object, std::string_view className, std::string* type) {
  const engine::Value* comps = object.isObject() ? object.Find("components") : nullptr;
  if (!comps || !comps->isArray()) return nullptr;
  for (auto& c : comps->items()) {
    const engine::Value* t = c.isObject() ? c.Find("type") : nullptr;
    if (!t || !t->isString()) continue;
    if (!AnswersTo(t->asString(), className)) continue;
    if (type) *type = t->asString();
    const engine::Value* f = c.Find("fields");
    // Static, so the pointer stays valid after the return; null is kept for a missing component.
    static const engine::Value empty = engine::Value::Object();
    return f && f->isObject() ? f : &empty;
  }
  return nullptr;
}

}  // namespace ward360::app
