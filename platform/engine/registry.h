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

#include "platform/engine/error.h"
#include "platform/engine/field_traits.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"

namespace engine {
enum class ArgKind { None, Int, Float, Bool, String, Object, Component };
const char* ArgKindName(ArgKind k);
using Arg = std::variant<std::monostate, int, float, bool, std::string, GameObject*, Component*>;

struct OperationInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  // For component arguments: whether a component fits the parameter type.
  std::function<bool(Component*)> accepts;
  std::function<void(Component&, const Arg&)> call;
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
  bool holdsRawLinks = false;  // some field holds plain pointers (cleared when their target dies)
};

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
    if constexpr (HoldsRawLinks<M>())
      f.clear = [member](Component& c, const DyingSet& dying) { ClearLinks(static_cast<T&>(c).*member, dying); };
    if (f.clear) info_.holdsRawLinks = true;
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
