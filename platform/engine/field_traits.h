#pragma once
// How scene values become fields: the traits of each field type a component or record may have,
// records, and the links a field holds (to list them for checks, and to clear plain pointers
// whose target is freed).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "platform/engine/error.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"

namespace engine {

// Resolves what a field value refers to while a scene file is read (every object of the file
// exists by then).
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  virtual GameObject* ResolveObject(std::string_view path, std::string& error) = 0;
  virtual std::shared_ptr<Asset> ResolveAsset(std::string_view key, const std::type_info& type, std::string& error) = 0;
};

// Scene objects and components about to be freed, by address (a component by its Component base).
using DyingSet = std::unordered_set<const void*>;

// A member of a component class or a record: parses a scene value into it and lists the scene
// objects it refers to (index >= 0 picks one entry of an array).
template <class Owner>
struct MemberInfo {
  std::string name;
  std::string typeName;
  std::function<std::string(Owner&, const Value&, LoadContext&)> set;  // "" when done, else why not
  std::function<void(const Owner&, int index, std::vector<GameObject*>&)> objects;
  // Set only for fields that hold plain pointers to objects or components: nulls those in dying.
  std::function<void(Owner&, const DyingSet&)> clear;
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

// Whether a field type holds plain pointers to scene objects or components (Ref needs no help).
template <class T>
constexpr bool HoldsRawLinks() {
  if constexpr (std::is_same_v<T, GameObject*>) return true;
  else if constexpr (std::is_pointer_v<T>) return std::is_base_of_v<Component, std::remove_pointer_t<T>>;
  else if constexpr (Record<T>) return true;
  else if constexpr (requires { typename T::value_type; } && !std::is_same_v<T, std::string>)
    return HoldsRawLinks<typename T::value_type>();
  else return false;
}
template <class T>
void ClearLinks(T& v, const DyingSet& dying);

// Links: {"ref": "/Root/Path"} or null, as for pointers; they read as null once the target is freed.
template <class T>
struct FieldTraits<Ref<T>> {
  static std::string Name() { return FieldTraits<T*>::Name(); }
  static std::string Parse(const Value& v, Ref<T>& out, LoadContext& ctx) {
    T* p = nullptr;
    auto e = FieldTraits<T*>::Parse(v, p, ctx);
    if (e.empty()) out = p;
    return e;
  }
  static void Objects(const Ref<T>& v, std::vector<GameObject*>& out) { FieldTraits<T*>::Objects(v.get(), out); }
};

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
    if constexpr (HoldsRawLinks<M>())
      f.clear = [member](T& r, const DyingSet& dying) { ClearLinks(r.*member, dying); };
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

template <class T>
void ClearLinks(T& v, const DyingSet& dying) {
  if constexpr (std::is_same_v<T, GameObject*>) {
    if (v && dying.contains(v)) v = nullptr;
  } else if constexpr (std::is_pointer_v<T>) {
    if (v && dying.contains(static_cast<const Component*>(v))) v = nullptr;
  } else if constexpr (Record<T>) {
    for (auto& f : RecordFields<T>())
      if (f.clear) f.clear(v, dying);
  } else {
    for (auto& e : v) ClearLinks(e, dying);  // entries keep their places: indexes stay meaningful
  }
}

}  // namespace engine
