#pragma once
// The registry of component classes: each class declares, in one static function, its type name,
// the fields a scene may set and the operations callable by name. The scene loader, event
// bindings, delayed calls and the headless runner all go through it, so a name that is not
// registered fails loudly at the first place that reads it.
//
//   class Fader : public engine::Component {
//    public:
//     float duration = 1;
//     std::vector<engine::GameObject*> panels;
//     void FadeIn();
//     void SetLevel(int level);
//     static void Bind(engine::ClassBuilder<Fader>& c) {
//       c.Field("duration", &Fader::duration).Field("panels", &Fader::panels);
//       c.Operation("FadeIn", &Fader::FadeIn).Operation("SetLevel", &Fader::SetLevel);
//     }
//   };
//   ENGINE_REGISTER_COMPONENT(Fader, "Fader")   // in Fader.cpp
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/value.h"

namespace engine {

// Misuse or bad data met at a boundary of the runtime; the message says what and where.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ArgKind { None, Int, Float, Bool, String, Object, Component };
const char* ArgKindName(ArgKind k);
using Arg = std::variant<std::monostate, int, float, bool, std::string, GameObject*, Component*>;

// Resolves what a field value refers to while a scene file is read (every object of the file
// exists by then).
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  virtual GameObject* ResolveObject(std::string_view path, std::string& error) = 0;
  virtual std::shared_ptr<Asset> ResolveAsset(std::string_view key, const std::type_info& type, std::string& error) = 0;
};

struct OperationInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  // For component arguments: whether a component fits the parameter type.
  std::function<bool(Component*)> accepts;
  std::function<void(Component&, const Arg&)> call;
};

// A member of a component class or a record: parses a scene value into it and lists the scene
// objects it refers to (index >= 0 picks one entry of an array).
template <class Owner>
struct MemberInfo {
  std::string name;
  std::string typeName;
  std::function<std::string(Owner&, const Value&, LoadContext&)> set;  // "" when done, else why not
  std::function<void(const Owner&, int index, std::vector<GameObject*>&)> objects;
};

struct ClassInfo {
  std::string name;
  const std::type_info* type = nullptr;
  std::function<Component&(GameObject&)> add;
  std::vector<MemberInfo<Component>> fields;
  std::vector<OperationInfo> operations;
  std::vector<std::string> bases;  // registered names this class also answers to
  const MemberInfo<Component>* FindField(std::string_view n) const;
  const OperationInfo* FindOperation(std::string_view n) const;
  bool Is(std::string_view className) const;
};

// ---- value parsing for field types ----

// Function-local statics, so a RegisterEnum made while statics are initialized is never undone by
// a later initialization of these members.
template <class E>
struct EnumNames {
  static std::vector<std::string>& names() {
    static std::vector<std::string> n;
    return n;
  }
  static std::string& typeName() {
    static std::string t;
    return t;
  }
};
// Names of an enumeration's members in value order (0, 1, 2...), so scenes can name them.
template <class E>
void RegisterEnum(std::string typeName, std::vector<std::string> names) {
  EnumNames<E>::typeName() = std::move(typeName);
  EnumNames<E>::names() = std::move(names);
}

template <class T>
class RecordBuilder;
template <class T>
concept Record = requires(RecordBuilder<T>& b) { T::BindRecord(b); };

template <class T, class Enable = void>
struct FieldTraits;

std::string ParseNumberField(const Value& v, double& out, bool integer);
std::string TypeMismatch(const char* want, const Value& v);

template <> struct FieldTraits<int> {
  static std::string Name() { return "integer"; }
  static std::string Parse(const Value& v, int& out, LoadContext&) {
    double d;
    auto e = ParseNumberField(v, d, true);
    if (e.empty()) out = static_cast<int>(d);
    return e;
  }
};
template <> struct FieldTraits<float> {
  static std::string Name() { return "number"; }
  static std::string Parse(const Value& v, float& out, LoadContext&) {
    double d;
    auto e = ParseNumberField(v, d, false);
    if (e.empty()) out = static_cast<float>(d);
    return e;
  }
};
template <> struct FieldTraits<double> {
  static std::string Name() { return "number"; }
  static std::string Parse(const Value& v, double& out, LoadContext&) { return ParseNumberField(v, out, false); }
};
template <> struct FieldTraits<bool> {
  static std::string Name() { return "boolean"; }
  static std::string Parse(const Value& v, bool& out, LoadContext&) {
    if (!v.isBool()) return TypeMismatch("boolean", v);
    out = v.asBool();
    return {};
  }
};
template <> struct FieldTraits<std::string> {
  static std::string Name() { return "string"; }
  static std::string Parse(const Value& v, std::string& out, LoadContext&) {
    if (!v.isString()) return TypeMismatch("string", v);
    out = v.asString();
    return {};
  }
};
template <> struct FieldTraits<Vector2> {
  static std::string Name() { return "vector2"; }
  static std::string Parse(const Value& v, Vector2& out, LoadContext&);
};
template <> struct FieldTraits<Vector3> {
  static std::string Name() { return "vector3"; }
  static std::string Parse(const Value& v, Vector3& out, LoadContext&);
};
template <> struct FieldTraits<Color> {
  static std::string Name() { return "colour"; }
  static std::string Parse(const Value& v, Color& out, LoadContext&);
};

template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static std::string Name() { return EnumNames<E>::typeName().empty() ? "enumeration" : EnumNames<E>::typeName(); }
  static std::string Parse(const Value& v, E& out, LoadContext&) {
    auto& names = EnumNames<E>::names();
    if (v.isInt()) {
      if (!names.empty() && (v.asInt() < 0 || v.asInt() >= static_cast<int64_t>(names.size())))
        return "value " + std::to_string(v.asInt()) + " is not a member of " + Name();
      out = static_cast<E>(v.asInt());
      return {};
    }
    if (!v.isString()) return TypeMismatch("member name of an enumeration", v);
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == v.asString()) {
        out = static_cast<E>(i);
        return {};
      }
    return "\"" + v.asString() + "\" is not a member of " + Name();
  }
};

// Scene objects: {"ref": "/Root/Path"} or null.
std::string ParseObjectRef(const Value& v, GameObject*& out, LoadContext& ctx);
template <> struct FieldTraits<GameObject*> {
  static std::string Name() { return "scene object"; }
  static std::string Parse(const Value& v, GameObject*& out, LoadContext& ctx) { return ParseObjectRef(v, out, ctx); }
  static void Objects(GameObject* const& v, std::vector<GameObject*>& out) {
    if (v) out.push_back(v);
  }
};

// Components: {"ref": "/Root/Path"}, the first component of the field's type on that object.
template <class C>
struct FieldTraits<C*, std::enable_if_t<std::is_base_of_v<Component, C>>> {
  static std::string Name() { return "component"; }
  static std::string Parse(const Value& v, C*& out, LoadContext& ctx) {
    GameObject* o = nullptr;
    if (auto e = ParseObjectRef(v, o, ctx); !e.empty()) return e;
    if (!o) {
      out = nullptr;
      return {};
    }
    out = o->GetComponent<C>();
    if (!out) return "the object " + o->path() + " has no component of the field's type";
    return {};
  }
  static void Objects(C* const& v, std::vector<GameObject*>& out) {
    if (v) out.push_back(&v->gameObject());
  }
};

// Assets: {"asset": "key"} or "key".
std::string AssetKeyOf(const Value& v, std::string& key);
template <class A>
struct FieldTraits<A*, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
  static std::string Name() { return "asset"; }
  static std::string Parse(const Value& v, A*& out, LoadContext& ctx) {
    if (v.isNull()) {
      out = nullptr;
      return {};
    }
    std::string key, err;
    if (auto e = AssetKeyOf(v, key); !e.empty()) return e;
    auto a = ctx.ResolveAsset(key, typeid(A), err);
    if (!a) {
      out = nullptr;
      return err;  // empty: the reader checks only the form of references (lint)
    }
    out = dynamic_cast<A*>(a.get());
    if (!out) return "the asset \"" + key + "\" is not of the field's type";
    return {};
  }
};

template <class T>
void CollectObjects(const T& v, int index, std::vector<GameObject*>& out);

template <class T>
struct FieldTraits<std::vector<T>> {
  static std::string Name() { return "array of " + FieldTraits<T>::Name(); }
  static std::string Parse(const Value& v, std::vector<T>& out, LoadContext& ctx) {
    if (!v.isArray()) return TypeMismatch("array", v);
    std::vector<T> items(v.items().size());
    for (size_t i = 0; i < items.size(); ++i)
      if (auto e = FieldTraits<T>::Parse(v.items()[i], items[i], ctx); !e.empty())
        return "[" + std::to_string(i) + "]" + (e[0] == '[' || e[0] == '.' ? "" : ": ") + e;
    out = std::move(items);
    return {};
  }
};

template <class T>
class RecordBuilder {
 public:
  template <class M>
  RecordBuilder& Field(std::string name, M T::*member) {
    MemberInfo<T> f;
    f.name = std::move(name);
    f.typeName = FieldTraits<M>::Name();
    f.set = [member](T& r, const Value& v, LoadContext& ctx) { return FieldTraits<M>::Parse(v, r.*member, ctx); };
    f.objects = [member](const T& r, int index, std::vector<GameObject*>& out) { CollectObjects(r.*member, index, out); };
    fields_.push_back(std::move(f));
    return *this;
  }
  const std::vector<MemberInfo<T>>& fields() const { return fields_; }

 private:
  std::vector<MemberInfo<T>> fields_;
};

template <class R>
const std::vector<MemberInfo<R>>& RecordFields() {
  static const std::vector<MemberInfo<R>> fields = [] {
    RecordBuilder<R> b;
    R::BindRecord(b);
    return b.fields();
  }();
  return fields;
}

template <Record R>
struct FieldTraits<R> {
  static std::string Name() { return "record"; }
  static std::string Parse(const Value& v, R& out, LoadContext& ctx) {
    if (!v.isObject()) return TypeMismatch("object", v);
    auto& fields = RecordFields<R>();
    for (auto& [k, mv] : v.members()) {
      const MemberInfo<R>* f = nullptr;
      for (auto& cand : fields)
        if (cand.name == k) f = &cand;
      if (!f) return "." + k + ": unknown field";
      if (auto e = f->set(out, mv, ctx); !e.empty()) return "." + k + (e[0] == '[' || e[0] == '.' ? "" : ": ") + e;
    }
    return {};
  }
  static void Objects(const R& v, std::vector<GameObject*>& out) {
    for (auto& f : RecordFields<R>()) f.objects(v, -1, out);
  }
};

template <class T>
void CollectObjects(const T& v, int index, std::vector<GameObject*>& out) {
  if constexpr (requires { FieldTraits<T>::Objects(v, out); }) {
    FieldTraits<T>::Objects(v, out);
  } else if constexpr (requires { v.size(); v[0]; typename T::value_type; }) {
    using E = typename T::value_type;
    if constexpr (!std::is_same_v<T, std::string>) {
      if (index >= 0) {
        if (index < static_cast<int>(v.size())) CollectObjects<E>(v[index], -1, out);
      } else {
        for (auto& e : v) CollectObjects<E>(e, -1, out);
      }
    }
  }
}

// ---- operations ----

template <class A>
constexpr ArgKind ArgKindOf() {
  using D = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<D, int>) return ArgKind::Int;
  else if constexpr (std::is_same_v<D, float>) return ArgKind::Float;
  else if constexpr (std::is_same_v<D, bool>) return ArgKind::Bool;
  else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) return ArgKind::String;
  else if constexpr (std::is_same_v<D, GameObject*>) return ArgKind::Object;
  else if constexpr (std::is_pointer_v<D> && std::is_base_of_v<Component, std::remove_pointer_t<D>>) return ArgKind::Component;
  else static_assert(sizeof(A) == 0, "an operation callable by name takes no argument or one int, float, bool, string, GameObject* or component pointer");
}

template <class A>
decltype(auto) ArgAs(const Arg& a) {
  using D = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<D, std::string_view>) return std::string_view(std::get<std::string>(a));
  else if constexpr (std::is_pointer_v<D> && std::is_base_of_v<Component, std::remove_pointer_t<D>>)
    return static_cast<D>(dynamic_cast<D>(std::get<Component*>(a)));
  else return static_cast<const D&>(std::get<D>(a));
}

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  template <class M, class C>
  ClassBuilder& Field(std::string name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    MemberInfo<Component> f;
    f.name = std::move(name);
    f.typeName = FieldTraits<M>::Name();
    f.set = [member](Component& c, const Value& v, LoadContext& ctx) {
      return FieldTraits<M>::Parse(v, static_cast<T&>(c).*member, ctx);
    };
    f.objects = [member](const Component& c, int index, std::vector<GameObject*>& out) {
      CollectObjects(static_cast<const T&>(c).*member, index, out);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  template <class R, class C>
  ClassBuilder& Operation(std::string name, R (C::*fn)()) {
    return AddOperation(std::move(name), ArgKind::None, nullptr, [fn](Component& c, const Arg&) { (static_cast<T&>(c).*fn)(); });
  }
  template <class R, class C, class A>
  ClassBuilder& Operation(std::string name, R (C::*fn)(A)) {
    std::function<bool(Component*)> accepts;
    if constexpr (ArgKindOf<A>() == ArgKind::Component)
      accepts = [](Component* c) { return c == nullptr || dynamic_cast<std::remove_cvref_t<A>>(c) != nullptr; };
    return AddOperation(std::move(name), ArgKindOf<A>(), std::move(accepts),
                        [fn](Component& c, const Arg& a) { (static_cast<T&>(c).*fn)(ArgAs<A>(a)); });
  }
  template <class R, class C>
  ClassBuilder& Operation(std::string name, R (C::*fn)() const) {
    return AddOperation(std::move(name), ArgKind::None, nullptr, [fn](Component& c, const Arg&) { (static_cast<T&>(c).*fn)(); });
  }
  template <class R, class C, class A>
  ClassBuilder& Operation(std::string name, R (C::*fn)(A) const) {
    return AddOperation(std::move(name), ArgKindOf<A>(), nullptr,
                        [fn](Component& c, const Arg& a) { (static_cast<T&>(c).*fn)(ArgAs<A>(a)); });
  }
  // Static operations (called on a component of the class, as bindings do).
  template <class R>
  ClassBuilder& Operation(std::string name, R (*fn)()) {
    return AddOperation(std::move(name), ArgKind::None, nullptr, [fn](Component&, const Arg&) { fn(); });
  }
  template <class R, class A>
  ClassBuilder& Operation(std::string name, R (*fn)(A)) {
    return AddOperation(std::move(name), ArgKindOf<A>(), nullptr, [fn](Component&, const Arg& a) { fn(ArgAs<A>(a)); });
  }
  // The class also answers to a registered base's name (for lookups by name).
  ClassBuilder& Base(std::string baseName) {
    info_.bases.push_back(std::move(baseName));
    return *this;
  }

 private:
  ClassBuilder& AddOperation(std::string name, ArgKind kind, std::function<bool(Component*)> accepts,
                             std::function<void(Component&, const Arg&)> call) {
    info_.operations.push_back({std::move(name), kind, std::move(accepts), std::move(call)});
    return *this;
  }
  ClassInfo& info_;
};

class Registry {
 public:
  static Registry& Get();

  template <class T>
  bool Declare(std::string name) {
    Declare(std::move(name), typeid(T), [](ClassInfo& info) {
      info.add = [](GameObject& o) -> Component& { return o.AddComponent<T>(); };
      ClassBuilder<T> b(info);
      T::Bind(b);
    });
    return true;
  }
  void Declare(std::string name, const std::type_info& type, std::function<void(ClassInfo&)> bind);

  const ClassInfo* Find(std::string_view name);
  const ClassInfo* Find(const std::type_info& type);
  std::vector<std::string> Names();

 private:
  void Build();
  struct Pending {
    std::string name;
    const std::type_info* type;
    std::function<void(ClassInfo&)> bind;
  };
  std::vector<Pending> pending_;
  std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>> byName_;
  std::map<std::type_index, ClassInfo*> byType_;
};

// Turns a scene or script value into an operation's argument.
std::string ArgFromValue(const OperationInfo& op, const Value& v, LoadContext* ctx, Arg& out);
// Calls an operation by name as a binding would; throws Error naming class and operation when
// the class has no such operation or the argument does not fit.
void CallByName(Component& target, std::string_view operation, const Arg& arg = {});

}  // namespace engine

#define ENGINE_CONCAT_INNER(a, b) a##b
#define ENGINE_CONCAT(a, b) ENGINE_CONCAT_INNER(a, b)
#define ENGINE_REGISTER_COMPONENT(Type, Name) \
  [[maybe_unused]] static const bool ENGINE_CONCAT(engine_registered_, __COUNTER__) = ::engine::Registry::Get().Declare<Type>(Name);
