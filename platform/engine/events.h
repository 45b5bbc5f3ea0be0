#pragma once
// Scene events: bindings written in a scene (a target component, an operation by name, and a
// constant argument or the event's own value) and listeners added in code. Bindings run first,
// in scene order, then listeners, in the order they were added.
//
// Scene form of a field of type SceneEvent<T>:
//   [{"target": "/Canvas/Panel", "component": "Launchapp", "op": "AfterVersionCheck"},
//    {"target": "/Canvas/Panel", "component": "Fader", "op": "SetLevel", "arg": 2},
//    {"target": "/Canvas/Panel", "component": "Fader", "op": "SetOn", "dynamic": true},
//    {"target": "/Canvas/Panel", "component": "GameObject", "op": "SetActive", "arg": false}]
// "GameObject" is the scene object itself; its one operation by name is SetActive(bool).
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/registry.h"

namespace engine {

// A binding's constant argument. An object or component is held as a link, so one destroyed
// since the scene loaded is passed as null, which operations read as missing.
class BindingArg {
 public:
  BindingArg() = default;
  BindingArg(const Arg& a);  // NOLINT: implicit, like the Arg it holds
  Arg get() const;

 private:
  std::variant<std::monostate, int, float, bool, std::string, Ref<GameObject>, Ref<Component>> value_;
};

// Targets are links: a binding whose target was destroyed does nothing.
struct EventBinding {
  Ref<Component> target;
  Ref<GameObject> object;  // a GameObject.SetActive binding
  const OperationInfo* op = nullptr;
  bool dynamic = false;  // pass the event's own value
  BindingArg constant;
};

namespace detail {
void InvokeBinding(const EventBinding& b, const Arg& eventValue);
std::string ParseBindings(const Value& v, std::vector<EventBinding>& out, LoadContext& ctx, ArgKind eventArg);
}  // namespace detail

template <class T = void>
class SceneEvent {
 public:
  std::vector<EventBinding> bindings;
  void AddListener(std::function<void(T)> f) { listeners_.push_back({Lifetime{}, std::move(f)}); }
  // For as long as owner lives (a component: AddListener(*this, ...)).
  void AddListener(const Lifetime& owner, std::function<void(T)> f) { listeners_.push_back({owner, std::move(f)}); }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t listenerCount() const {
    size_t n = 0;
    for (auto& l : listeners_) n += !l.owner.expired();
    return n;
  }
  void Invoke(T value) const {
    auto bs = bindings;  // a call may rebind
    for (auto& b : bs) detail::InvokeBinding(b, Arg(Convert(value)));
    std::erase_if(listeners_, [](const Listener& l) { return l.owner.expired(); });
    auto ls = listeners_;
    for (auto& l : ls)
      if (!l.owner.expired()) l.fn(value);
  }

 private:
  static auto Convert(const T& v) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, int> || std::is_same_v<T, float> ||
                  std::is_same_v<T, bool>)
      return v;
    else if constexpr (std::is_same_v<T, GameObject*>) return v;
    else return static_cast<Component*>(v);
  }
  struct Listener {
    Lifetime owner;
    std::function<void(T)> fn;
  };
  mutable std::vector<Listener> listeners_;
};

template <>
class SceneEvent<void> {
 public:
  std::vector<EventBinding> bindings;
  void AddListener(std::function<void()> f) { listeners_.push_back({Lifetime{}, std::move(f)}); }
  // For as long as owner lives (a component: AddListener(*this, ...)).
  void AddListener(const Lifetime& owner, std::function<void()> f) { listeners_.push_back({owner, std::move(f)}); }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t listenerCount() const {
    size_t n = 0;
    for (auto& l : listeners_) n += !l.owner.expired();
    return n;
  }
  void Invoke() const {
    auto bs = bindings;
    for (auto& b : bs) detail::InvokeBinding(b, Arg{});
    std::erase_if(listeners_, [](const Listener& l) { return l.owner.expired(); });
    auto ls = listeners_;
    for (auto& l : ls)
      if (!l.owner.expired()) l.fn();
  }

 private:
  struct Listener {
    Lifetime owner;
    std::function<void()> fn;
  };
  mutable std::vector<Listener> listeners_;
};

template <class T>
struct FieldTraits<SceneEvent<T>> {
  static std::string Name() { return "event bindings"; }
  static std::string Parse(const Value& v, SceneEvent<T>& out, LoadContext& ctx) {
    ArgKind k = ArgKind::None;
    if constexpr (!std::is_void_v<T>) k = ArgKindOf<T>();
    return detail::ParseBindings(v, out.bindings, ctx, k);
  }
};

}  // namespace engine
