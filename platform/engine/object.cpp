/*
 * Keeps the tree of scene objects and turns changes to it into lifecycle calls. A scene owns its
 * roots, an object owns its children and components, and parents are plain back pointers. Flags
 * change at once but reach the runtime just while the scene is open; RefreshHierarchy then carries
 * the active state down the tree. Destroy marks and queues, and the destructors free. World
 * transforms are computed from the parent chain on each call.
 */
#include "platform/engine/runtime.h"
#include "platform/engine/runtime_impl.h"

namespace engine {

// ---- FileAsset ----

const std::string& FileAsset::File() const {
  if (make_) {
    // Emptied before the call, so a maker runs at most once: after a failure, later calls return
    // "" without trying again.
    auto make = std::move(make_);
    make_ = nullptr;
    try {
      path_ = make();
    } catch (const std::exception& e) {
      path_.clear();
      error_ = e.what();
    }
  }
  return path_;
}

// ---- Transform ----

Transform* Transform::parent() const {
  auto* p = owner_.parent();
  return p ? &p->transform() : nullptr;
}
int Transform::childCount() const { return static_cast<int>(owner_.children().size()); }
// A negative i becomes a huge size_t, so at() throws std::out_of_range for it too.
Transform* Transform::GetChild(int i) const { return &owner_.children().at(static_cast<size_t>(i))->transform(); }
Transform* Transform::Find(std::string_view relativePath) const {
  auto* o = owner_.FindRelative(relativePath);
  return o ? &o->transform() : nullptr;
}

Quaternion Transform::rotation() const {
  auto* p = parent();
  return p ? p->rotation() * localRotation : localRotation;
}
void Transform::SetRotation(Quaternion world) {
  auto* p = parent();
  localRotation = p ? p->rotation().Inverse() * world : world;
}
// Multiplies axis by axis and ignores rotation between levels, so under a rotated, unevenly scaled
// parent the result is approximate.
Vector3 Transform::lossyScale() const {
  auto* p = parent();
  return p ? Vector3::Scale(p->lossyScale(), localScale) : localScale;
}
// Scale, then rotate, then shift: under an unrotated parent at x 10 with scale 2, local x 1 gives
// 12. Each level walks its ancestors again, so the cost grows with the square of the depth.
Vector3 Transform::position() const {
  auto* p = parent();
  return p ? p->position() + p->rotation() * Vector3::Scale(p->lossyScale(), localPosition) : localPosition;
}
void Transform::SetPosition(Vector3 world) {
  auto* p = parent();
  if (!p) {
    localPosition = world;
    return;
  }
  Vector3 local = p->rotation().Inverse() * (world - p->position());
  Vector3 s = p->lossyScale();
  // Undoes position(): (12 - 10) / 2 = 1. An axis scaled to zero gets 0 instead of a division by
  // zero.
  localPosition = {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
}

// ---- Component ----

Component::~Component() {
  // Ended first, so a Ref to this component already reads null while the runtime forgets it.
  record_->life.End();
  if (Runtime::Exists()) RuntimeImpl::Forget(Runtime::Current(), this);
}

Transform& Component::transform() const { return object_->transform(); }

std::string_view Component::typeName() const {
  if (record_->classInfo) return record_->classInfo->name;
  return record_->cppType ? record_->cppType->name() : "Component";
}

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (!object_->scene().isOpen()) return;
  auto& rt = Runtime::Current();
  if (on) RuntimeImpl::Activate(rt, *this);
  else RuntimeImpl::Deactivate(rt, *this);
}

bool Component::isActiveAndEnabled() const { return enabled_ && !destroyed_ && object_->activeInHierarchy(); }

// ---- GameObject ----

GameObject::GameObject(Scene& scene, GameObject* parent, std::string name)
    : name_(std::move(name)), scene_(&scene), parent_(parent), transform_(*this) {}

namespace {
// Never freed: objects may outlive static destruction order.
std::vector<void (*)(GameObject&)>& FreeListeners() {
  static auto* listeners = new std::vector<void (*)(GameObject&)>();
  return *listeners;
}
std::vector<void (*)(GameObject&)>& DestroyListeners() {
  static auto* listeners = new std::vector<void (*)(GameObject&)>();
  return *listeners;
}
void AddOnce(std::vector<void (*)(GameObject&)>& ls, void (*listener)(GameObject&)) {
  for (auto* l : ls)
    if (l == listener) return;
  ls.push_back(listener);
}
}  // namespace

void GameObject::AddFreeListener(void (*listener)(GameObject&)) { AddOnce(FreeListeners(), listener); }
void GameObject::AddDestroyListener(void (*listener)(GameObject&)) { AddOnce(DestroyListeners(), listener); }

GameObject::~GameObject() {
  life_.End();
  // Cleared by hand because members are destroyed after the body, which would be after the free
  // listeners ran.
  children_.clear();
  components_.clear();
  for (auto* l : FreeListeners()) l(*this);
}

std::string GameObject::path() const {
  if (!parent_) return "/" + name_;
  return parent_->path() + "/" + name_;
}

void GameObject::SetActive(bool on) {
  if (activeSelf_ == on) return;
  activeSelf_ = on;
  if (!scene_->isOpen()) return;
  auto& rt = Runtime::Current();
  if (rt.tracing()) rt.Trace("active", {{"path", path()}, {"on", on}});
  RefreshHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::RefreshHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf_ && scene_->isOpen();
  // An unchanged state ends the walk, so nothing below an object that is itself switched off is
  // visited when its parent changes.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  auto& rt = Runtime::Current();
  // Index loops: a lifecycle call may add components or children.
  for (size_t i = 0; i < components_.size(); ++i) {
    // The list may move during a call, but the component has its own allocation, so this reference
    // survives that.
    Component& c = *components_[i];
    if (now) {
      if (!activeInHierarchy_) break;  // a call switched this object off again
      RuntimeImpl::Activate(rt, c);    // not if destroyed
    } else if (!c.destroyCalled_) {    // a component destroyed in this frame still hears OnDisable
      c.StopAllCoroutines();
      RuntimeImpl::Deactivate(rt, c);
    }
  }
  // Passes the field, not now, since a component's call may have switched this object in the
  // meantime.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshHierarchy(activeInHierarchy_);
}

GameObject& GameObject::CreateChild(std::string name) {
  children_.push_back(std::unique_ptr<GameObject>(new GameObject(*scene_, this, std::move(name))));
  GameObject& c = *children_.back();
  // A new object starts inactive; setting its state here lets Attach activate components added
  // next.
  if (scene_->isOpen()) c.RefreshHierarchy(activeInHierarchy_);
  return c;
}

// Local position, rotation and scale are kept, so the world pose follows the new parent. Null
// makes the object a root of its current scene.
void GameObject::SetParent(GameObject* newParent) {
  ENGINE_CHECK(newParent != this, "SetParent: an object cannot be its own parent");
  // Walks up from the new parent before anything is detached, so the tree is still whole if the
  // check fails.
  for (auto* p = newParent; p; p = p->parent_)
    ENGINE_CHECK(p != this, "SetParent would make a cycle: the new parent is below this object");
  std::unique_ptr<GameObject> self;
  auto& from = parent_ ? parent_->children_ : scene_->roots_;
  for (auto it = from.begin(); it != from.end(); ++it)
    if (it->get() == this) {
      // Holds the object while it is in neither list; erasing the entry without this would free
      // it.
      self = std::move(*it);
      from.erase(it);
      break;
    }
  ENGINE_CHECK(self, "SetParent: the object is not under its parent (was it freed?)");
  parent_ = newParent;
  if (newParent) {
    scene_ = newParent->scene_;
    newParent->children_.push_back(std::move(self));
  } else {
    scene_->roots_.push_back(std::move(self));
  }
  if (scene_->isOpen()) RefreshHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

GameObject* GameObject::FindChild(std::string_view name) const {
  for (auto& c : children_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

GameObject* GameObject::FindRelative(std::string_view path) const {
  const GameObject* o = this;
  while (!path.empty() && o) {
    auto slash = path.find('/');
    auto part = path.substr(0, slash);
    // An empty part stays on the current object, so "A//B" finds the same object as "A/B".
    o = part.empty() ? o : o->FindChild(part);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<GameObject*>(o);
}

void GameObject::Attach(std::unique_ptr<Component> c, const std::type_info& type, detail::FrameRun update,
                        detail::FrameRun lateUpdate) {
  // Null until here, so a component's constructor cannot use gameObject() or transform().
  c->object_ = this;
  c->record_->cppType = &type;
  c->record_->classInfo = Registry::Get().Find(type);
  c->record_->update = update;
  c->record_->lateUpdate = lateUpdate;
  Component& ref = *c;
  components_.push_back(std::move(c));
  if (scene_->isOpen()) {
    auto& rt = Runtime::Current();
    RuntimeImpl::Track(rt, ref);
    if (activeInHierarchy_) RuntimeImpl::Activate(rt, ref);
  }
}

Component* GameObject::AddComponentByName(std::string_view typeName) {
  auto* info = Registry::Get().Find(typeName);
  return info ? &info->add(*this) : nullptr;
}

Component* GameObject::GetComponentByName(std::string_view typeName) const {
  for (auto& c : components_)
    if (!c->destroyed_ && c->classInfo() && c->classInfo()->Is(typeName)) return c.get();
  return nullptr;
}

void Destroy(GameObject& o) {
  // A repeated call stops here, so the listeners hear of an object once and it is queued once at
  // most.
  if (o.pendingDestroy_) return;
  o.pendingDestroy_ = true;
  for (auto* l : DestroyListeners()) l(o);
  if (o.scene_->isOpen()) RuntimeImpl::QueueDestroy(Runtime::Current(), o);
}

void Destroy(Component& c) {
  if (c.destroyed_) return;
  c.destroyed_ = true;
  if (c.object_->scene().isOpen()) RuntimeImpl::QueueDestroy(Runtime::Current(), c);
}

// ---- Scene ----

Scene::~Scene() { roots_.clear(); }

GameObject& Scene::CreateRoot(std::string name) {
  roots_.push_back(std::unique_ptr<GameObject>(new GameObject(*this, nullptr, std::move(name))));
  GameObject& o = *roots_.back();
  if (open_) o.RefreshHierarchy(true);
  return o;
}

GameObject* Scene::FindPath(std::string_view path) const {
  if (path.empty() || path[0] != '/') return nullptr;
  path.remove_prefix(1);
  auto slash = path.find('/');
  auto rootName = path.substr(0, slash);
  // The first root with the name decides: if the rest of the path is missing below it, a later
  // root of the same name is not tried.
  for (auto& r : roots_)
    if (r->name() == rootName) {
      if (slash == std::string_view::npos) return r.get();
      return r->FindRelative(path.substr(slash + 1));
    }
  return nullptr;
}

}  // namespace engine
