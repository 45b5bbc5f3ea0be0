#include "platform/engine/runtime.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>

#include "platform/engine/runtime_impl.h"

namespace engine {

namespace {
Runtime* g_current = nullptr;
constexpr double kTimeEpsilon = 1e-9;
}  // namespace

struct Runtime::Impl {
  std::vector<Component*> components;  // of open scenes, in creation order
  bool componentsDirty = false;
  std::vector<Component*> pendingStart;
  std::vector<std::shared_ptr<RoutineState>> routines;
  struct Delayed {
    Component* target;
    const OperationInfo* op;
    double due;
    double repeat;  // < 0: once
    int64_t frame;  // scheduled in
    bool cancelled = false;
  };
  std::vector<Delayed> delayed;
  struct Hook {
    int id;
    Phase phase;
    std::shared_ptr<std::function<void()>> fn;  // shared: a hook may remove itself while it runs
  };
  std::vector<Hook> hooks;
  int nextHookId = 1;
  std::vector<GameObject*> destroyObjects;
  std::vector<Component*> destroyComponents;
  struct PendingLoad {
    std::unique_ptr<Scene> scene;
    OperationHandle<Scene*> handle;
    std::string error;
  };
  std::vector<PendingLoad> loads;
  std::vector<std::pair<std::string, std::shared_ptr<Asset>>> assets;
  std::function<std::shared_ptr<Asset>(std::string_view, const std::type_info&, std::string&)> assetResolver;

  void RunHooks(Phase p) {
    for (size_t i = 0; i < hooks.size(); ++i)
      if (hooks[i].phase == p) {
        auto fn = hooks[i].fn;
        (*fn)();
      }
  }
};

// ---- clocks ----

RealClock::RealClock()
    : start_ns_(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()) {}

double RealClock::NextFrameTime(int64_t) {
  auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return static_cast<double>(now - start_ns_) * 1e-9;
}

namespace detail {
double NowSeconds() { return g_current ? g_current->time() : 0.0; }
int64_t NowFrame() { return g_current ? g_current->frameCount() : 0; }
}  // namespace detail

// ---- runtime ----

Runtime::Runtime(std::unique_ptr<Clock> clock) : impl_(std::make_unique<Impl>()), clock_(std::move(clock)) {
  assert(!g_current && "one Runtime at a time: destroy the previous one first");
  g_current = this;
  logOutput_ = [](std::string_view msg, bool error) {
    std::fprintf(stderr, "%s%.*s\n", error ? "error: " : "", static_cast<int>(msg.size()), msg.data());
  };
}

Runtime::~Runtime() {
  for (auto& s : scenes_) RuntimeImpl::CloseScene(*this, *s);
  scenes_.clear();
  impl_->loads.clear();
  for (auto& r : impl_->routines)
    if (!r->done && r->handle) {
      r->handle.destroy();
      r->done = true;
    }
  impl_->routines.clear();
  g_current = nullptr;
}

Runtime& Runtime::Current() {
  assert(g_current && "no engine::Runtime exists: create one first");
  return *g_current;
}
bool Runtime::Exists() { return g_current != nullptr; }

int Runtime::AddPhaseHook(Phase p, std::function<void()> hook) {
  int id = impl_->nextHookId++;
  impl_->hooks.push_back({id, p, std::make_shared<std::function<void()>>(std::move(hook))});
  return id;
}
void Runtime::RemovePhaseHook(int id) {
  std::erase_if(impl_->hooks, [id](const Impl::Hook& h) { return h.id == id; });
}

void Runtime::RunFrames(int n) {
  for (int i = 0; i < n && !quitDone_; ++i) Step();
}
void Runtime::RunSeconds(double s) {
  double end = time_ + s - kTimeEpsilon;
  while (time_ < end && !quitDone_) Step();
}

void Runtime::Step() {
  auto& im = *impl_;
  // 1. time
  ++frame_;
  double t = clock_->NextFrameTime(frame_);
  deltaTime_ = static_cast<float>(t - time_);
  time_ = t;

  // 2. queue
  DrainQueue();

  // 3. input
  im.RunHooks(Phase::Input);

  // 4. start: only components enabled before this frame; others wait for the next.
  {
    std::vector<Component*> due;
    std::vector<Component*> keep;
    for (auto* c : im.pendingStart) {
      if (c->started_ || c->destroyed_) continue;
      if (c->enabledFrame_ < frame_ && c->isActiveAndEnabled()) due.push_back(c);
      else keep.push_back(c);
    }
    im.pendingStart = std::move(keep);
    for (auto* c : due)
      if (!c->started_ && c->isActiveAndEnabled()) {
        c->started_ = true;
        c->Start();
      }
  }

  // 5. update
  for (size_t i = 0; i < im.components.size(); ++i) {
    Component* c = im.components[i];
    if (c && c->hasUpdate_ && c->started_ && c->isActiveAndEnabled()) c->Update();
  }

  // 6. routines (those that existed when the phase began). A routine that ends wakes the
  // routines waiting for it at once, as a parent awaiting its child expects.
  {
    size_t n = im.routines.size();
    for (size_t i = 0; i < n; ++i) {
      auto s = im.routines[i];  // keep alive while it runs
      if (s->done || s->running) continue;
      auto& w = s->handle.promise().wait;
      bool ready = false;
      switch (w.kind) {
        case detail::Wait::Kind::None: ready = true; break;
        case detail::Wait::Kind::Seconds: ready = frame_ > w.frame && time_ + kTimeEpsilon >= w.until; break;
        case detail::Wait::Kind::Frame: ready = frame_ > w.frame; break;
        case detail::Wait::Kind::Until: ready = frame_ > w.frame && w.condition(); break;
        case detail::Wait::Kind::Operation: ready = !w.op || w.op->isDone() || !w.op->valid; break;
        case detail::Wait::Kind::Routine: {
          auto other = w.routine.lock();
          ready = !other || other->done;
          break;
        }
      }
      if (ready) RuntimeImpl::Resume(*this, s);
    }
    std::erase_if(im.routines, [](const std::shared_ptr<RoutineState>& s) { return s->done; });
  }

  // 7. delayed calls
  {
    size_t n = im.delayed.size();
    for (size_t i = 0; i < n; ++i) {
      auto d = im.delayed[i];
      if (d.cancelled || d.frame >= frame_ || time_ + kTimeEpsilon < d.due) continue;
      if (d.repeat < 0) im.delayed[i].cancelled = true;
      else im.delayed[i].due = std::max(d.due + d.repeat, time_);
      d.op->call(*d.target, Arg{});
    }
    std::erase_if(im.delayed, [](const Impl::Delayed& d) { return d.cancelled; });
  }

  // 8, 9. tweens and media
  im.RunHooks(Phase::Tweens);
  im.RunHooks(Phase::Media);

  // 10. late
  for (size_t i = 0; i < im.components.size(); ++i) {
    Component* c = im.components[i];
    if (c && c->hasLateUpdate_ && c->started_ && c->isActiveAndEnabled()) c->LateUpdate();
  }

  // 11. scenes, destruction, quit
  while (!im.loads.empty()) {
    auto load = std::move(im.loads.front());
    im.loads.erase(im.loads.begin());
    if (!load.scene) {
      load.handle.state()->Fail(load.error);
      continue;
    }
    for (auto& s : scenes_) RuntimeImpl::CloseScene(*this, *s);
    scenes_.clear();
    im.destroyObjects.clear();
    im.destroyComponents.clear();
    scenes_.push_back(std::move(load.scene));
    Scene& opened = *scenes_.back();
    Trace("scene", {{"name", opened.name()}});
    RuntimeImpl::OpenScene(*this, opened);
    load.handle.state()->Succeed(&opened);
  }
  while (!im.destroyComponents.empty() || !im.destroyObjects.empty()) {
    auto comps = std::move(im.destroyComponents);
    im.destroyComponents.clear();
    for (auto* c : comps) {
      RuntimeImpl::Deactivate(*this, *c);
      c->StopAllCoroutines();
      if (c->awoken_) c->OnDestroy();
      auto& list = c->object_->components_;
      RuntimeImpl::Forget(*this, c);
      std::erase_if(list, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    }
    auto objs = std::move(im.destroyObjects);
    im.destroyObjects.clear();
    for (auto* o : objs) {
      // The object may sit under another one destroyed in this pass: detach from the top.
      bool underDestroyed = false;
      for (auto* p = o->parent_; p; p = p->parent_)
        if (p->pendingDestroy_) underDestroyed = true;
      if (underDestroyed) continue;
      o->activeSelf_ = false;
      o->RefreshHierarchy(false);
      std::vector<GameObject*> stack{o};
      while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        for (auto& c : g->components_) {
          if (c->awoken_ && !c->destroyed_) {
            c->destroyed_ = true;
            c->OnDestroy();
          }
          c->destroyed_ = true;
          RuntimeImpl::Forget(*this, c.get());
        }
        for (auto& ch : g->children_) stack.push_back(ch.get());
      }
      auto& from = o->parent_ ? o->parent_->children_ : o->scene_->roots_;
      std::erase_if(from, [o](const std::unique_ptr<GameObject>& p) { return p.get() == o; });
    }
  }
  if (im.componentsDirty) {
    std::erase(im.components, nullptr);
    for (size_t i = 0; i < im.components.size(); ++i) im.components[i]->trackIndex_ = static_cast<int64_t>(i);
    im.componentsDirty = false;
  }
  if (quitRequested_ && !quitDone_) {
    for (size_t i = 0; i < im.components.size(); ++i) {
      Component* c = im.components[i];
      if (c && c->awoken_ && c->object_->activeInHierarchy()) c->OnApplicationQuit();
    }
    quitDone_ = true;
    Trace("quit", {});
  }
}

bool Runtime::DrainQueue() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(queueMutex_);
    work.swap(queue_);
  }
  for (auto& f : work) f();
  return !work.empty();
}

void Runtime::Post(std::function<void()> f) {
  std::lock_guard lock(queueMutex_);
  queue_.push_back(std::move(f));
}

Scene& Runtime::CreateScene(std::string name) {
  scenes_.push_back(std::make_unique<Scene>(std::move(name)));
  Scene& s = *scenes_.back();
  RuntimeImpl::OpenScene(*this, s);
  return s;
}

OperationHandle<Scene*> Runtime::LoadScene(SceneSource source) {
  auto h = OperationHandle<Scene*>::Create();
  Impl::PendingLoad load;
  load.handle = h;
  try {
    load.scene = ParseScene(source);
    h.state()->percentComplete = 0.9f;
  } catch (const Error& e) {
    load.error = e.what();
  }
  impl_->loads.push_back(std::move(load));
  return h;
}

GameObject* Runtime::FindPath(std::string_view path) const {
  for (auto& s : scenes_)
    if (auto* o = s->FindPath(path)) return o;
  return nullptr;
}

GameObject* Runtime::Find(std::string_view nameOrPath) const {
  if (!nameOrPath.empty() && nameOrPath[0] == '/') {
    auto* o = FindPath(nameOrPath);
    return o && o->activeInHierarchy() ? o : nullptr;
  }
  if (nameOrPath.find('/') != std::string_view::npos) {
    // "Parent/Child": a relative path below any active object named like its first part.
    std::string p = "/";
    p += nameOrPath;
    auto* o = FindPath(p);
    return o && o->activeInHierarchy() ? o : nullptr;
  }
  std::vector<GameObject*> stack;
  for (auto& s : scenes_)
    for (auto it = s->roots().rbegin(); it != s->roots().rend(); ++it) {
      stack.push_back(it->get());
      while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o->activeInHierarchy()) continue;
        if (o->name() == nameOrPath) return o;
        for (auto c = o->children().rbegin(); c != o->children().rend(); ++c) stack.push_back(c->get());
      }
    }
  return nullptr;
}

Component* Runtime::FindComponentByName(std::string_view className, bool includeInactive) const {
  for (auto* c : impl_->components)
    if (c && !c->destroyed_ && c->class_ && c->class_->Is(className) &&
        (includeInactive || c->object_->activeInHierarchy()))
      return c;
  return nullptr;
}

void Runtime::AddAsset(std::string key, std::shared_ptr<Asset> asset) {
  asset->key = key;
  for (auto& [k, a] : impl_->assets)
    if (k == key) {
      a = std::move(asset);
      return;
    }
  impl_->assets.emplace_back(std::move(key), std::move(asset));
}

void Runtime::SetAssetResolver(std::function<std::shared_ptr<Asset>(std::string_view, const std::type_info&, std::string&)> r) {
  impl_->assetResolver = std::move(r);
}

std::shared_ptr<Asset> Runtime::ResolveAsset(std::string_view key, const std::type_info& type, std::string& error) {
  for (auto& [k, a] : impl_->assets)
    if (k == key) return a;
  if (impl_->assetResolver) {
    auto a = impl_->assetResolver(key, type, error);
    if (a || !error.empty()) return a;
  }
  error = "no asset \"" + std::string(key) + "\"";
  return nullptr;
}

void Runtime::Log(std::string_view msg) {
  Trace("log", {{"msg", msg}, {"shown", logEnabled}});
  if (logEnabled && logOutput_) logOutput_(msg, false);
}

void Runtime::LogError(std::string_view msg) {
  Trace("log", {{"msg", msg}, {"shown", logEnabled}, {"error", true}});
  if (logEnabled && logOutput_) logOutput_(msg, true);
}

void Runtime::Quit() { quitRequested_ = true; }

// ---- scheduler hooks ----

void RuntimeImpl::Track(Runtime& rt, Component& c) {
  c.trackIndex_ = static_cast<int64_t>(rt.impl_->components.size());
  rt.impl_->components.push_back(&c);
}

void RuntimeImpl::Forget(Runtime& rt, Component* c) {
  auto& im = *rt.impl_;
  if (c->trackIndex_ >= 0 && c->trackIndex_ < static_cast<int64_t>(im.components.size()) &&
      im.components[c->trackIndex_] == c) {
    im.components[c->trackIndex_] = nullptr;
    im.componentsDirty = true;
  }
  c->trackIndex_ = -1;
  std::erase(im.pendingStart, c);
  for (auto& d : im.delayed)
    if (d.target == c) d.cancelled = true;
  for (auto& r : im.routines)
    if (r->owner == c && !r->done) Stop(rt, *r);
}

void RuntimeImpl::Activate(Runtime& rt, Component& c) {
  if (c.destroyed_) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    c.Awake();
  }
  if (c.enabled_ && !c.destroyed_ && c.object_->activeInHierarchy() && !c.onEnabledCalled_) {
    c.onEnabledCalled_ = true;
    c.OnEnable();
    if (!c.started_) {
      c.enabledFrame_ = rt.frame_;
      rt.impl_->pendingStart.push_back(&c);
    }
  }
}

void RuntimeImpl::Deactivate(Runtime&, Component& c) {
  if (!c.onEnabledCalled_) return;
  c.onEnabledCalled_ = false;
  c.OnDisable();
}

void RuntimeImpl::QueueDestroy(Runtime& rt, GameObject& o) { rt.impl_->destroyObjects.push_back(&o); }
void RuntimeImpl::QueueDestroy(Runtime& rt, Component& c) { rt.impl_->destroyComponents.push_back(&c); }

RoutineHandle RuntimeImpl::Start(Runtime& rt, Component& owner, Routine r) {
  auto h = r.Take();
  if (!h) return {};
  if (!owner.object_->activeInHierarchy() || owner.destroyed_) {
    h.destroy();
    rt.LogError("Coroutine couldn't be started because the game object '" + owner.object_->name() +
                "' is inactive");
    return {};
  }
  h.promise().owner = &owner;
  auto s = std::make_shared<RoutineState>();
  s->handle = h;
  s->owner = &owner;
  rt.impl_->routines.push_back(s);
  // The first step runs inside the call that starts the routine.
  Resume(rt, s);
  return RoutineHandle(s);
}

void RuntimeImpl::Resume(Runtime& rt, const std::shared_ptr<RoutineState>& s) {
  if (s->done || s->running) return;
  s->running = true;
  s->handle.resume();
  s->running = false;
  auto err = s->handle.promise().error;
  if (s->handle.done() || s->stopRequested || err) {
    s->handle.destroy();
    s->handle = {};
    s->done = true;
  }
  if (err) std::rethrow_exception(err);
  if (!s->done) return;
  // Copy: the waiters may start routines of their own.
  std::vector<std::shared_ptr<RoutineState>> waiters;
  for (auto& r : rt.impl_->routines)
    if (!r->done && !r->running && r->handle.promise().wait.kind == detail::Wait::Kind::Routine &&
        r->handle.promise().wait.routine.lock() == s)
      waiters.push_back(r);
  for (auto& w : waiters) Resume(rt, w);
}

void RuntimeImpl::Stop(Runtime&, RoutineState& s) {
  if (s.done) return;
  if (s.running) {
    s.stopRequested = true;  // it is on the stack: ends when it next suspends
    return;
  }
  s.handle.destroy();
  s.handle = {};
  s.done = true;
}

void RuntimeImpl::OpenScene(Runtime& rt, Scene& s) {
  s.open_ = true;
  std::vector<GameObject*> stack;
  for (auto& r : s.roots_) stack.push_back(r.get());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    for (auto& c : o->components_) Track(rt, *c);
    for (auto& ch : o->children_) stack.push_back(ch.get());
  }
  for (size_t i = 0; i < s.roots_.size(); ++i) s.roots_[i]->RefreshHierarchy(true);
}

void RuntimeImpl::CloseScene(Runtime& rt, Scene& s) {
  for (auto& r : s.roots_) r->RefreshHierarchy(false);
  std::vector<GameObject*> stack;
  for (auto& r : s.roots_) stack.push_back(r.get());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    for (auto& c : o->components_) {
      if (c->awoken_ && !c->destroyed_) c->OnDestroy();
      c->destroyed_ = true;
      Forget(rt, c.get());
    }
    for (auto& ch : o->children_) stack.push_back(ch.get());
  }
  s.open_ = false;
}

// ---- component entry points ----

RoutineHandle Component::StartCoroutine(Routine r) { return RuntimeImpl::Start(Runtime::Current(), *this, std::move(r)); }

void Component::StopCoroutine(const RoutineHandle& h) {
  auto s = h.state().lock();
  if (s && s->owner == this) RuntimeImpl::Stop(Runtime::Current(), *s);
}

void Component::StopAllCoroutines() {
  if (!Runtime::Exists()) return;
  auto& rt = Runtime::Current();
  for (auto& r : rt.impl_->routines)
    if (r->owner == this && !r->done) RuntimeImpl::Stop(rt, *r);
}

bool RoutineHandle::IsRunning() const {
  auto s = state_.lock();
  return s && !s->done;
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(Routine r) {
  assert(owner && "a routine awaits another only while it runs on a component");
  auto h = RuntimeImpl::Start(Runtime::Current(), *owner, std::move(r));
  return await_transform(h);
}

namespace {
const OperationInfo& DelayedOperation(const Component& c, std::string_view operation) {
  const OperationInfo* op = c.classInfo() ? c.classInfo()->FindOperation(operation) : nullptr;
  if (!op)
    throw Error("Invoke: class " + std::string(c.typeName()) + " has no operation \"" + std::string(operation) +
                "\" registered");
  if (op->arg != ArgKind::None)
    throw Error("Invoke: " + std::string(c.typeName()) + "." + std::string(operation) +
                " takes an argument; a delayed call passes none");
  return *op;
}
}  // namespace

void Component::Invoke(std::string_view operation, float delaySeconds) {
  auto& rt = Runtime::Current();
  auto& op = DelayedOperation(*this, operation);
  rt.impl_->delayed.push_back({this, &op, rt.time() + delaySeconds, -1.0, rt.frameCount()});
}

void Component::InvokeRepeating(std::string_view operation, float delaySeconds, float repeatSeconds) {
  auto& rt = Runtime::Current();
  auto& op = DelayedOperation(*this, operation);
  rt.impl_->delayed.push_back({this, &op, rt.time() + delaySeconds, std::max(0.0, static_cast<double>(repeatSeconds)), rt.frameCount()});
}

void Component::CancelInvoke() {
  for (auto& d : Runtime::Current().impl_->delayed)
    if (d.target == this) d.cancelled = true;
}

void Component::CancelInvoke(std::string_view operation) {
  for (auto& d : Runtime::Current().impl_->delayed)
    if (d.target == this && d.op->name == operation) d.cancelled = true;
}

bool Component::IsInvoking(std::string_view operation) const {
  for (auto& d : Runtime::Current().impl_->delayed)
    if (d.target == this && !d.cancelled && d.op->name == operation) return true;
  return false;
}

}  // namespace engine
