#pragma once
// Scene objects, their transforms and components, and the lifecycle a component receives.
//
// Lifecycle, called only by the runtime, in this order for each component:
//   Awake        once, when its object first is active in the hierarchy (at creation if it is)
//   OnEnable     each time it becomes active and enabled
//   Start        once, before its first Update, in the frame after it was first enabled
//   Update       each frame (the update phase)
//   LateUpdate   each frame, after routines, delayed calls, tweens and media
//   OnDisable    each time it stops being active and enabled (routines of its object end too)
//   OnDestroy    once, when it or its object is destroyed or its scene closes (after OnDisable)
//   OnApplicationQuit  when the application quits, to every component of the open scenes
//
// A component destroyed by Destroy() receives OnDisable (if enabled) and OnDestroy at the end of
// the frame, also when a scene load closes its scene in that same frame. An exception escaping a
// lifecycle call is logged as an error with the object's path and the class; the runtime goes on
// with the other components (the one that threw counts as having had that call).
//
// Links and subscriptions: a component keeps other objects and components as engine::Ref<T>,
// which reads as null once its target is destroyed and freed ("a destroyed object compares equal
// to none"). Scene fields of type GameObject* or SomeComponent* are cleared by the runtime when
// their target is destroyed, but a Ref is the form to use in new code. For callbacks, pass the
// component as the owner; the callback is dropped when the component is destroyed:
//
//   handle.OnCompleted(*this, [this](const auto& h) { ... });   // an operation's completion
//   onClick.AddListener(*this, [this] { ... });                 // a scene event
//   RemoteConfig::Get().AddFetchCompletedListener(*this, ...);  // a service's event
//
// Naming in the runtime: actions are verbs in UpperCamel (SetActive, GetComponent); properties
// read like nouns in lowerCamel (name(), activeSelf(), transform()).
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/engine/check.h"
#include "platform/engine/lifetime.h"
#include "platform/engine/math.h"
#include "platform/engine/pool.h"
#include "platform/engine/routine.h"

namespace engine {

class GameObject;
class Scene;
class Runtime;
class Component;
struct ClassInfo;
namespace detail {
// The frame's lists of per-frame calls hold the components in creation order (null once freed),
// cut into runs of one class. A run is called by one function of that class
// (Component::RunFrameCalls), which calls the class's own method straight, without the vtable,
// so short methods are inlined.
using FrameRun = void (*)(std::vector<Component*>& list, std::size_t begin, std::size_t end);
}  // namespace detail
void Destroy(GameObject& o);
void Destroy(Component& c);

// Something a scene refers to by key: sprites, clips, text assets.
class Asset {
 public:
  virtual ~Asset() = default;
  std::string key;
};

// An asset a front end decodes from a file of its own (pictures, clips). A packaged one gets its
// file on first use, so a run that decodes nothing (headless) never copies its bytes out; while a
// front end that decodes files is open (filesWanted()), where it is loaded, so that drawing
// never waits on a copy.
class FileAsset : public Asset {
 public:
  FileAsset() = default;
  explicit FileAsset(std::string path) : path_(std::move(path)) {}
  // The file's path, made on the first call if need be; "" when it could not be made, and
  // fileError() says why. Main thread, or the loader's before it hands the asset on.
  const std::string& File() const;
  const std::string& fileError() const { return error_; }
  // How to make the file when it is first asked for: returns its path, or throws.
  void SetFileMaker(std::function<std::string()> make) {
    path_.clear();
    make_ = std::move(make);
  }
  static bool filesWanted() { return filesWanted_.load(); }
  static void SetFilesWanted(bool on) { filesWanted_.store(on); }

 private:
  mutable std::string path_;
  mutable std::string error_;
  mutable std::function<std::string()> make_;
  static inline std::atomic<bool> filesWanted_{false};
};

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}
  Vector3 localPosition{};
  Quaternion localRotation{};
  Vector3 localScale{1, 1, 1};
  // Interface elements: position relative to the anchors, and size.
  Vector2 anchoredPosition{};
  static constexpr Vector2 kDefaultSizeDelta{100, 100};
  Vector2 sizeDelta = kDefaultSizeDelta;

  Vector3 localEulerAngles() const { return localRotation.EulerAngles(); }
  void SetLocalEulerAngles(Vector3 degrees) { localRotation = Quaternion::Euler(degrees); }
  Quaternion rotation() const;  // world
  void SetRotation(Quaternion world);
  Vector3 eulerAngles() const { return rotation().EulerAngles(); }
  void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
  Vector3 position() const;  // world
  void SetPosition(Vector3 world);
  Vector3 forward() const { return rotation() * Vector3{0, 0, 1}; }
  Vector3 up() const { return rotation() * Vector3{0, 1, 0}; }
  Vector3 right() const { return rotation() * Vector3{1, 0, 0}; }
  Vector3 lossyScale() const;
  void Rotate(Vector3 eulerDegrees) { localRotation = localRotation * Quaternion::Euler(eulerDegrees); }

  GameObject& gameObject() const { return owner_; }
  Transform* parent() const;
  int childCount() const;
  Transform* GetChild(int i) const;
  Transform* Find(std::string_view relativePath) const;

 private:
  GameObject& owner_;
};

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();
  // From the engine's pools (pool.h): the per-frame loops find components close together.
  static void* operator new(std::size_t n) { return detail::PoolAllocate(n); }
  static void operator delete(void* p, std::size_t n) noexcept { detail::PoolFree(p, n); }

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const;
  // The registered type name, or the C++ type's name for an unregistered class.
  std::string_view typeName() const;
  const ClassInfo* classInfo() const { return record_->classInfo; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;
  bool destroyed() const { return destroyed_; }
  // Expires when this component is freed: the owner of links and subscriptions (lifetime.h).
  Lifetime lifetime() const { return record_->life.Get(); }

  // Routines. Starting on an object that is not active in the hierarchy logs an error and
  // returns an empty handle, as users of engines expect.
  RoutineHandle StartCoroutine(Routine r);
  void StopCoroutine(const RoutineHandle& h);
  void StopAllCoroutines();

  // Delayed calls of an operation registered for this component's class, by name.
  // An unregistered name throws engine::Error naming the class and the operation.
  void Invoke(std::string_view operation, float delaySeconds);
  void InvokeRepeating(std::string_view operation, float delaySeconds, float repeatSeconds);
  void CancelInvoke();
  void CancelInvoke(std::string_view operation);
  bool IsInvoking(std::string_view operation) const;

  template <class T> T* GetComponent() const;
  template <class T> std::vector<T*> GetComponents() const;
  template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T> T* GetComponentInParent() const;

 public:
  // Called only by the runtime. Public so that the runtime can tell, at compile time, which
  // classes override the per-frame calls.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}

  // The per-frame calls of a run of components made as exactly T (so T's method is the final
  // one): started, active and enabled ones only; an exception is logged and the run goes on.
  template <class T, bool kLate>
  static void RunFrameCalls(std::vector<Component*>& list, std::size_t begin, std::size_t end) {
    // Index loop re-reading the list: a call may add components (and move the list).
    for (std::size_t i = begin; i < end; ++i) {
      Component* c = list[i];
      // One test of the three flags, which lie together.
      if (!c || !(c->started_ & c->onEnabledCalled_ & !c->destroyed_)) continue;
      try {
        if constexpr (kLate) {
          if constexpr (requires { &T::LateUpdate; }) static_cast<T*>(c)->T::LateUpdate();
          else c->LateUpdate();  // not visible from here: through the vtable
        } else {
          if constexpr (requires { &T::Update; }) static_cast<T*>(c)->T::Update();
          else c->Update();
        }
      } catch (const std::exception& e) {
        FrameCallEscaped(*c, kLate ? "LateUpdate" : "Update", e.what());
      } catch (...) {
        FrameCallEscaped(*c, kLate ? "LateUpdate" : "Update", "an exception that is not a std::exception");
      }
    }
  }

 private:
  friend class GameObject;
  friend class Runtime;
  friend class RuntimeImpl;
  friend void Destroy(Component&);
  static void FrameCallEscaped(Component& c, const char* what, const char* message);
  // What only lifecycle changes, links and routines read, kept apart so that what the per-frame
  // loops touch (the vtable, the object, the flags) and a subclass's first fields share a line.
  struct Record {
    static void* operator new(std::size_t n) { return detail::PoolAllocate(n); }
    static void operator delete(void* p, std::size_t n) noexcept { detail::PoolFree(p, n); }
    detail::LifeOwner life;
    const ClassInfo* classInfo = nullptr;
    const std::type_info* cppType = nullptr;
    int64_t enabledFrame = -1;  // the frame in which it was enabled (Start is due after or at its end)
    int64_t trackIndex = -1;    // places in the runtime's lists of components
    int64_t updateIndex = -1, lateIndex = -1;
    detail::FrameRun update = nullptr, lateUpdate = nullptr;  // null: the class has no such call
    std::vector<std::shared_ptr<RoutineState>> routines;  // started on it, pruned as they end
  };
  GameObject* object_ = nullptr;
  std::unique_ptr<Record> record_ = std::make_unique<Record>();
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool onEnabledCalled_ = false;  // OnEnable ran and OnDisable has not
  bool destroyed_ = false;       // Destroy() was called, or its object is being destroyed
  bool destroyCalled_ = false;   // OnDestroy ran (or is not due: never awoken)
};

// Whether a class overrides the per-frame calls, so the frame skips those that do not. When the
// override is not accessible from here, the answer is "yes" (calling an empty Update is harmless).
template <class T> constexpr bool OverridesUpdate() {
  if constexpr (requires { &T::Update; }) return !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
  else return true;
}
template <class T> constexpr bool OverridesLateUpdate() {
  if constexpr (requires { &T::LateUpdate; }) return !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
  else return true;
}
// How the frame calls the per-frame methods of a component made as exactly T; null when T has none.
template <class T> constexpr detail::FrameRun UpdateRun() {
  if constexpr (OverridesUpdate<T>()) return &Component::RunFrameCalls<T, false>;
  else return nullptr;
}
template <class T> constexpr detail::FrameRun LateUpdateRun() {
  if constexpr (OverridesLateUpdate<T>()) return &Component::RunFrameCalls<T, true>;
  else return nullptr;
}

class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();
  static void* operator new(std::size_t n) { return detail::PoolAllocate(n); }
  static void operator delete(void* p, std::size_t n) noexcept { detail::PoolFree(p, n); }

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool on);
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene& scene() const { return *scene_; }
  GameObject* parent() const { return parent_; }
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  bool destroyed() const { return pendingDestroy_; }
  // Expires when this object is freed (lifetime.h).
  Lifetime lifetime() const { return life_.Get(); }
  // "/Root/Child/Leaf" within its scene.
  std::string path() const;

  GameObject& CreateChild(std::string name);
  void SetParent(GameObject* newParent);
  GameObject* FindChild(std::string_view name) const;
  // A path relative to this object: "Child/Leaf".
  GameObject* FindRelative(std::string_view path) const;

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    Attach(std::move(c), typeid(T), UpdateRun<T>(), LateUpdateRun<T>());
    return ref;
  }
  // Adds a component of a registered class by name; null when no such class.
  Component* AddComponentByName(std::string_view typeName);
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  template <class T> T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) return t;
    return nullptr;
  }
  template <class T> std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) out.push_back(t);
    return out;
  }
  template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_)
      if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto* t : GetComponents<T>()) out.push_back(t);
    for (auto& ch : children_) ch->GetComponentsInChildren<T>(out, includeInactive);
  }
  template <class T> T* GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent_)
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  // Any component whose registered class (or a base registered for it) has this name.
  Component* GetComponentByName(std::string_view typeName) const;

  // Platform kinds that keep plain pointers to objects (tweens, the event system's pointer
  // state) hear here when an object is freed, after its children and components. A listener
  // must not change the scene graph.
  static void AddFreeListener(void (*listener)(GameObject&));
  // Those that would otherwise look at each of their objects every frame hear here when
  // Destroy() is called on an object (its children are told when they are freed).
  static void AddDestroyListener(void (*listener)(GameObject&));

 private:
  friend class Scene;
  friend class Runtime;
  friend class RuntimeImpl;
  friend class Component;
  friend void Destroy(GameObject&);
  GameObject(Scene& scene, GameObject* parent, std::string name);
  void Attach(std::unique_ptr<Component> c, const std::type_info& type, detail::FrameRun update,
              detail::FrameRun lateUpdate);
  void RefreshHierarchy(bool parentActive);

  detail::LifeOwner life_;
  std::string name_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool pendingDestroy_ = false;
  Scene* scene_;
  GameObject* parent_;
  Transform transform_;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// Deferred to the end of the frame, as engines do, so pointers stay valid inside a frame.
// Destroying an object destroys its whole subtree once, whatever else is destroyed in the frame.
void Destroy(GameObject& o);
void Destroy(Component& c);

// A link to a scene object or component that reads as null once the target is freed. Converts
// to T* (null when gone), so it reads like a pointer:
//
//   engine::Ref<engine::GameObject> panel;   // a field a scene may set: {"ref": "/Canvas/Panel"}
//   if (panel) panel->SetActive(true);
//   Text* t = label;                         // null if the label was destroyed
//
// Dereferencing a missing target stops with a check; test it first.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT: implicit, like a pointer
  Ref(T* p) : p_(p), life_(p ? p->lifetime() : Lifetime{}) {}  // NOLINT
  template <class U>
    requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>)
  Ref(const Ref<U>& o) : Ref(o.get()) {}  // NOLINT

  T* get() const { return p_ && !life_.expired() ? p_ : nullptr; }
  operator T*() const { return get(); }  // NOLINT
  T* operator->() const {
    T* p = get();
    ENGINE_CHECK(p, "a Ref to a missing object was dereferenced: test it (if (ref) ...) before use");
    return p;
  }
  T& operator*() const { return *operator->(); }
  // Set, and its target destroyed since (as opposed to never set).
  bool expired() const { return p_ && life_.expired(); }

 private:
  T* p_ = nullptr;
  Lifetime life_;
};

class Scene {
 public:
  explicit Scene(std::string name) : name_(std::move(name)) {}
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene();
  const std::string& name() const { return name_; }
  const std::string& file() const { return file_; }
  void SetFile(std::string f) { file_ = std::move(f); }
  bool isOpen() const { return open_; }
  GameObject& CreateRoot(std::string name);
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  // "/Root/Child" (first match among equally named siblings); inactive objects too.
  GameObject* FindPath(std::string_view path) const;
  // Keeps an asset alive as long as the scene.
  void Retain(std::shared_ptr<Asset> a) { assets_.push_back(std::move(a)); }

 private:
  friend class Runtime;
  friend class RuntimeImpl;
  friend class GameObject;
  std::string name_;
  std::string file_;
  bool open_ = false;
  std::vector<std::unique_ptr<GameObject>> roots_;
  std::vector<std::shared_ptr<Asset>> assets_;
};

template <class T> T* Component::GetComponent() const { return object_->GetComponent<T>(); }
template <class T> std::vector<T*> Component::GetComponents() const { return object_->GetComponents<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inc) const { return object_->GetComponentInChildren<T>(inc); }
template <class T> std::vector<T*> Component::GetComponentsInChildren(bool inc) const {
  std::vector<T*> out;
  object_->GetComponentsInChildren<T>(out, inc);
  return out;
}
template <class T> T* Component::GetComponentInParent() const { return object_->GetComponentInParent<T>(); }

}  // namespace engine
