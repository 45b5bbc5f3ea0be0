/*
 * Turns the declared component classes into lookup tables, and scene JSON-like values into fields,
 * references and operation arguments. Declarations queue up first, and the first lookup binds them
 * into ClassInfo records that are found by name or by exact type. Parsers report failure through a
 * returned string, where empty means success, so callers can prefix the place and pass it on;
 * CallByName throws instead. Event bindings are checked once by ParseBindings against those
 * records, and InvokeBinding later runs them relying on that check.
 */
#include "platform/engine/registry.h"

#include <cmath>

#include "platform/engine/events.h"

namespace engine {

// These words complete the error texts below ("takes integer, the event gives string"), so they
// name kinds as a scene author sees them. The "?" is reached only by a value outside the enum.
const char* ArgKindName(ArgKind k) {
  switch (k) {
    case ArgKind::None: return "no argument";
    case ArgKind::Int: return "integer";
    case ArgKind::Float: return "number";
    case ArgKind::Bool: return "boolean";
    case ArgKind::String: return "string";
    case ArgKind::Object: return "scene object";
    case ArgKind::Component: return "component";
  }
  return "?";
}

// A linear search that returns a pointer into the fields vector, so the result holds only while no
// field is added to the class.
const MemberInfo<Component>* ClassInfo::FindField(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}
// The first match wins if a name was declared twice. Event bindings keep the returned pointer, so
// the operations vector must not grow once the class has been bound.
const OperationInfo* ClassInfo::FindOperation(std::string_view n) const {
  for (auto& o : operations)
    if (o.name == n) return &o;
  return nullptr;
}
// Compares only with the class's own name and the names passed to Base(). Those names are not
// followed further, so a base's own bases count only if this class lists them too.
bool ClassInfo::Is(std::string_view className) const {
  if (name == className) return true;
  for (auto& b : bases)
    if (b == className) return true;
  return false;
}

std::string TypeMismatch(const char* want, const Value& v) {
  return std::string("expected ") + want + ", got " + Value::KindName(v.kind());
}

// Writes out only on success. With integer set, 3.0 passes, while 2.5, NaN and 2147483648 are
// refused, so a caller may cast the result to int without leaving its range.
std::string ParseNumberField(const Value& v, double& out, bool integer) {
  if (!v.isNumber()) return TypeMismatch(integer ? "integer" : "number", v);
  double d = v.asDouble();
  if (integer && (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0))
    return "expected a 32-bit integer, got " + v.Dump();
  out = d;
  return {};
}

namespace {
// The array behind out must have room for max floats. Elements are written as they are read, so a
// bad third entry leaves the first two already stored; callers therefore parse into a local array
// and copy it on success.
std::string ParseFloats(const Value& v, float* out, size_t min, size_t max, const char* what) {
  if (!v.isArray() || v.items().size() < min || v.items().size() > max)
    return std::string("expected ") + what + " as an array of " + std::to_string(min) +
           (min == max ? "" : " to " + std::to_string(max)) + " numbers";
  for (size_t i = 0; i < v.items().size(); ++i) {
    if (!v.items()[i].isNumber()) return std::string("expected numbers in ") + what;
    out[i] = static_cast<float>(v.items()[i].asDouble());
  }
  return {};
}
}  // namespace

std::string FieldTraits<Vector2>::Parse(const Value& v, Vector2& out, LoadContext&) {
  float f[2];
  auto e = ParseFloats(v, f, 2, 2, "vector2");
  if (e.empty()) out = {f[0], f[1]};
  return e;
}
std::string FieldTraits<Vector3>::Parse(const Value& v, Vector3& out, LoadContext&) {
  float f[3];
  auto e = ParseFloats(v, f, 3, 3, "vector3");
  if (e.empty()) out = {f[0], f[1], f[2]};
  return e;
}
std::string FieldTraits<Color>::Parse(const Value& v, Color& out, LoadContext&) {
  // Alpha is optional: [0, 0.5, 1] overwrites the first three entries and keeps the preset 1,
  // giving an opaque colour.
  float f[4] = {1, 1, 1, 1};
  auto e = ParseFloats(v, f, 3, 4, "colour [r, g, b, a]");
  if (e.empty()) out = {f[0], f[1], f[2], f[3]};
  return e;
}

// An explicit null is a valid empty reference and sets out to null with no error. Failing to
// resolve a path also leaves out null, so callers must tell the two apart by the returned string.
std::string ParseObjectRef(const Value& v, GameObject*& out, LoadContext& ctx) {
  if (v.isNull()) {
    out = nullptr;
    return {};
  }
  const Value* ref = v.isObject() ? v.Find("ref") : nullptr;
  if (!ref || !ref->isString()) return "expected a reference {\"ref\": \"/Path\"} or null, got " + v.Dump();
  std::string err;
  out = ctx.ResolveObject(ref->asString(), err);
  if (!out) return err.empty() ? "dangling reference \"" + ref->asString() + "\"" : err;
  return {};
}

// Accepts both the bare string "key" and the object form {"asset": "key"}; key is left untouched
// on failure.
std::string AssetKeyOf(const Value& v, std::string& key) {
  if (v.isString()) {
    key = v.asString();
    return {};
  }
  const Value* a = v.isObject() ? v.Find("asset") : nullptr;
  if (!a || !a->isString()) return "expected an asset reference {\"asset\": \"key\"}, got " + v.Dump();
  key = a->asString();
  return {};
}

Registry& Registry::Get() {
  // A function-local static is created on first call, so registrars in other source files can
  // declare classes during static initialisation, whatever order those files start in.
  static Registry r;
  return r;
}

// Checked as each class is declared, so a clash stops the program at start, before any scene
// can reach the class that would have been silently replaced.
void Registry::Declare(std::string name, const std::type_info& type, std::function<void(ClassInfo&)> bind) {
  // Two separate rules: one name may not stand for two classes, and one class may not have two
  // names. Both the waiting and the already built classes are compared, since a declaration may
  // arrive after the first lookup.
  auto clash = [&](std::string_view otherName, const std::type_info& otherType) {
    ENGINE_CHECK(otherName != name, "two component classes registered under the name \"" + name + "\" (" +
                                        otherType.name() + " and " + type.name() +
                                        "): give one of them another name in its ENGINE_REGISTER_COMPONENT");
    ENGINE_CHECK(otherType != type, "the component class " + std::string(type.name()) + " registered twice, as \"" +
                                        std::string(otherName) + "\" and \"" + name +
                                        "\": keep one ENGINE_REGISTER_COMPONENT, in its .cpp file");
  };
  for (auto& p : pending_) clash(p.name, *p.type);
  for (auto& [n, info] : byName_) clash(n, *info->type);
  // Keeping the address of type is fine because type_info objects live until the program ends.
  pending_.push_back({std::move(name), &type, std::move(bind)});
}

// Built on first use, after every static registrar has run, whatever their order.
void Registry::Build() {
  // The queue is emptied before any bind function runs, so a lookup made from inside one finds
  // nothing pending and does not start a nested Build.
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& p : pending) {
    auto info = std::make_unique<ClassInfo>();
    info->name = p.name;
    info->type = p.type;
    p.bind(*info);
    // byName_ owns the record and byType_ only points at it. The raw pointer has to be taken
    // before the move on the next line empties info.
    byType_[std::type_index(*p.type)] = info.get();
    byName_[p.name] = std::move(info);
  }
}

// Classes declared after an earlier lookup are added by the next one, since the test is on the
// queue and not on a "built" flag.
const ClassInfo* Registry::Find(std::string_view name) {
  if (!pending_.empty()) Build();
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

// Matches the exact class only: a derived class that was not registered itself gives null, even if
// its base is registered.
const ClassInfo* Registry::Find(const std::type_info& type) {
  if (!pending_.empty()) Build();
  auto it = byType_.find(std::type_index(type));
  return it == byType_.end() ? nullptr : it->second;
}

std::vector<std::string> Registry::Names() {
  if (!pending_.empty()) Build();
  std::vector<std::string> out;
  // The map is ordered, so the names come out sorted whatever the registration order.
  for (auto& [n, _] : byName_) out.push_back(n);
  return out;
}

// Gives out exactly the variant alternative that op.arg names, which the wrappers made by
// ClassBuilder later read with std::get. On an error out keeps its old value.
std::string ArgFromValue(const OperationInfo& op, const Value& v, LoadContext* ctx, Arg& out) {
  switch (op.arg) {
    case ArgKind::None:
      if (!v.isNull()) return "takes no argument";
      out = {};
      return {};
    case ArgKind::Int: {
      double d;
      auto e = ParseNumberField(v, d, true);
      // d is set only when the parse succeeds, and the range check has already made the cast below
      // valid.
      if (e.empty()) out = static_cast<int>(d);
      return e;
    }
    case ArgKind::Float: {
      double d;
      auto e = ParseNumberField(v, d, false);
      if (e.empty()) out = static_cast<float>(d);
      return e;
    }
    case ArgKind::Bool:
      if (!v.isBool()) return TypeMismatch("boolean", v);
      out = v.asBool();
      return {};
    case ArgKind::String:
      if (!v.isString()) return TypeMismatch("string", v);
      out = v.asString();
      return {};
    case ArgKind::Object:
    case ArgKind::Component: {
      // ctx may be null for callers without a scene; only these two kinds need it, to resolve a
      // path.
      if (!ctx) return "an object argument needs a scene";
      GameObject* o = nullptr;
      if (auto e = ParseObjectRef(v, o, *ctx); !e.empty()) return e;
      if (op.arg == ArgKind::Object) {
        out = o;
        return {};
      }
      // A component argument is written as a reference to its object, and the first component
      // there that op.accepts approves is taken. A null reference skips the search and passes a
      // null component; an object without a fitting component is an error.
      Component* found = nullptr;
      if (o)
        for (auto& c : o->components())
          if (op.accepts && op.accepts(c.get())) {
            found = c.get();
            break;
          }
      if (o && !found) return "the object " + o->path() + " has no component that " + op.name + " takes";
      out = found;
      return {};
    }
  }
  return "?";
}

void CallByName(Component& target, std::string_view operation, const Arg& arg) {
  const OperationInfo* op = target.classInfo() ? target.classInfo()->FindOperation(operation) : nullptr;
  if (!op)
    throw Error("class " + std::string(target.typeName()) + " has no operation \"" + std::string(operation) + "\" registered");
  // Indexed by the variant's active alternative, so the order must match the types in Arg: an Arg
  // holding a bool has index 3, which gives ArgKind::Bool. Change both together.
  static constexpr ArgKind kinds[] = {ArgKind::None, ArgKind::Int, ArgKind::Float, ArgKind::Bool,
                                      ArgKind::String, ArgKind::Object, ArgKind::Component};
  ArgKind given = kinds[arg.index()];
  Arg a = arg;
  // The one conversion allowed is int to float, so 3 reaches a float operation as 3.0f. A float
  // given to an int operation is refused and not rounded.
  if (given == ArgKind::Int && op->arg == ArgKind::Float) a = static_cast<float>(std::get<int>(arg));
  else if (given != op->arg)
    throw Error(std::string(target.typeName()) + "." + std::string(operation) + " takes " + ArgKindName(op->arg) +
                ", given " + ArgKindName(given));
  // The kinds are known to match here, so std::get cannot throw. What is left to check is whether
  // the component is of the parameter's class.
  if (op->arg == ArgKind::Component && op->accepts && !op->accepts(std::get<Component*>(a)))
    throw Error(std::string(target.typeName()) + "." + std::string(operation) + " does not take that component");
  op->call(target, a);
}

// ---- scene events ----

BindingArg::BindingArg(const Arg& a) {
  // Object and component pointers are stored as Ref, the rest as they are, so a constant held by a
  // long-lived binding does not keep a plain pointer.
  std::visit(
      [this](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_pointer_v<V>)
          value_.emplace<Ref<std::remove_pointer_t<V>>>(v);
        else
          value_.emplace<V>(v);
      },
      a);
}

Arg BindingArg::get() const {
  return std::visit(
      [](const auto& v) -> Arg {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, Ref<GameObject>> || std::is_same_v<V, Ref<Component>>) {
          auto* p = v.get();
          // Naming the alternative outright rebuilds the same kind that was stored, null pointers
          // included, with no overload choice between the variant's types.
          return Arg(std::in_place_type<decltype(p)>, p);
        } else {
          return Arg(std::in_place_type<V>, v);
        }
      },
      value_);
}

namespace detail {

// A binding has either an object, whose only operation is SetActive, or a target component.
// Destroyed receivers are skipped silently, since an event may outlive what it calls.
void InvokeBinding(const EventBinding& b, const Arg& eventValue) {
  if (b.object) {
    Arg a = b.dynamic ? eventValue : b.constant.get();
    if (!b.object->destroyed() && std::holds_alternative<bool>(a)) b.object->SetActive(std::get<bool>(a));
    return;
  }
  if (!b.target || b.target->destroyed() || !b.op) return;
  Arg a = b.dynamic ? eventValue : b.constant.get();
  // ParseBindings lets an integer event drive a float operation, but the wrapper reads a float
  // from the variant, so the value is converted here. Constants need no such step: ArgFromValue
  // already stored them as float.
  if (b.dynamic && b.op->arg == ArgKind::Float && std::holds_alternative<int>(a)) a = static_cast<float>(std::get<int>(a));
  b.op->call(*b.target, a);
}

std::string ParseBindings(const Value& v, std::vector<EventBinding>& out, LoadContext& ctx, ArgKind eventArg) {
  if (!v.isArray()) return TypeMismatch("array of bindings", v);
  // Bindings collect in a local list and replace out only at the end, so one bad entry leaves the
  // previous list whole.
  std::vector<EventBinding> result;
  for (size_t i = 0; i < v.items().size(); ++i) {
    const Value& b = v.items()[i];
    std::string at = "[" + std::to_string(i) + "]: ";
    if (!b.isObject()) return at + TypeMismatch("binding object", b);
    for (auto& [k, _] : b.members())
      if (k != "target" && k != "component" && k != "op" && k != "arg" && k != "dynamic")
        return at + "unknown key \"" + k + "\"";
    const Value* target = b.Find("target");
    const Value* comp = b.Find("component");
    const Value* op = b.Find("op");
    if (!target || !target->isString()) return at + "\"target\" must be an object path";
    if (!comp || !comp->isString()) return at + "\"component\" must be a class name";
    if (!op || !op->isString()) return at + "\"op\" must be an operation name";
    std::string err;
    GameObject* o = ctx.ResolveObject(target->asString(), err);
    if (!o) return at + (err.empty() ? "dangling reference \"" + target->asString() + "\"" : err);
    if (comp->asString() == "GameObject") {
      // Static because the binding keeps its address. Its call is null, which works because
      // InvokeBinding handles object bindings before it would use op->call.
      static const OperationInfo setActive{"SetActive", ArgKind::Bool, nullptr, nullptr};
      if (op->asString() != "SetActive") return at + "a GameObject binding calls SetActive, not \"" + op->asString() + "\"";
      EventBinding eb;
      eb.object = o;
      eb.op = &setActive;
      const Value* dyn = b.Find("dynamic");
      eb.dynamic = dyn && dyn->isBool() && dyn->asBool();
      if (eb.dynamic && eventArg != ArgKind::Bool) return at + "GameObject.SetActive takes boolean, the event gives " + ArgKindName(eventArg);
      const Value* arg = b.Find("arg");
      if (!eb.dynamic && (!arg || !arg->isBool())) return at + "GameObject.SetActive needs an \"arg\" (boolean)";
      if (!eb.dynamic) eb.constant = Arg(arg->asBool());
      result.push_back(std::move(eb));
      continue;
    }
    // Looked up first so that a misspelt class name gets a different message from a class that
    // exists but is absent on this object.
    const ClassInfo* info = Registry::Get().Find(comp->asString());
    if (!info) return at + "unknown component \"" + comp->asString() + "\"";
    Component* c = o->GetComponentByName(comp->asString());
    if (!c) return at + "the object " + o->path() + " has no component " + comp->asString();
    // Searched in the found component's own class record, not in info, because that is the class
    // whose operation will run.
    const OperationInfo* opi = c->classInfo()->FindOperation(op->asString());
    if (!opi) return at + "class " + comp->asString() + " has no operation \"" + op->asString() + "\"";
    EventBinding eb;
    eb.target = c;
    eb.op = opi;
    const Value* dyn = b.Find("dynamic");
    eb.dynamic = dyn && dyn->isBool() && dyn->asBool();
    if (eb.dynamic) {
      bool fits = opi->arg == eventArg || (opi->arg == ArgKind::Float && eventArg == ArgKind::Int);
      // The separate test for None matters: with an operation that takes nothing, the kinds would
      // compare equal, yet a dynamic binding needs an event that carries a value.
      if (eventArg == ArgKind::None || !fits)
        return at + comp->asString() + "." + op->asString() + " takes " + ArgKindName(opi->arg) + ", the event gives " +
               ArgKindName(eventArg);
    } else {
      const Value* arg = b.Find("arg");
      // Stands in for a missing "arg" on an operation without a parameter; ArgFromValue accepts
      // only null there, so a superfluous argument is still reported.
      static const Value null;
      if (!arg && opi->arg != ArgKind::None) return at + comp->asString() + "." + op->asString() + " needs an \"arg\" (" + ArgKindName(opi->arg) + ")";
      Arg constant;
      if (auto e = ArgFromValue(*opi, arg ? *arg : null, &ctx, constant); !e.empty())
        return at + comp->asString() + "." + op->asString() + ": " + e;
      eb.constant = constant;
    }
    result.push_back(std::move(eb));
  }
  out = std::move(result);
  return {};
}

}  // namespace detail

}  // namespace engine
