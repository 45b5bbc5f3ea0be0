/*
 * Drives the main loop: Step advances the clock once, runs work posted by other threads, then
 * calls component code phase by phase, with destruction and scene changes near the end of the
 * frame. Component pointers are held in tracking and per-frame lists that OpenScene fills through
 * Track. Forget only blanks slots in them, and EndFrame closes the gaps, so code walking a list by
 * position is not disturbed. Destroy and scene-load requests wait in queues until their phase,
 * which keeps pointers taken earlier in the frame usable. Other threads come in through Post and
 * RuntimeLink, each guarded by its own mutex.
 */
#include "platform/engine/runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/engine/runtime_impl.h"

namespace engine {

namespace {
constexpr double kTimeEpsilon = 1e-9;
}  // namespace

// ---- clocks ----

RealClock::RealClock()
    : start_ns_(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()) {}

// The frame number is ignored: the result is the time elapsed on the steady clock since
// construction, so changing the system's date or time does not move it.
double RealClock::NextFrameTime(int64_t) {
  auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return static_cast<double>(now - start_ns_) * 1e-9;
}

namespace detail {
// Copy of the running runtime's time and frame number. AdvanceTime refreshes it, and both
// constructor and destructor reset it so that values do not carry over from one runtime to the
// next.
Now g_now;
}  // namespace detail

// ---- runtime ----

Runtime::Runtime(std::unique_ptr<Clock> clock) : impl_(std::make_unique<Impl>()), clock_(std::move(clock)) {
  ENGINE_CHECK(!current_, "one engine::Runtime at a time: destroy the previous one first (tests: a fixture member)");
  current_ = this;
  detail::g_now = {};
  // The message is a string_view and need not end in a null character, hence the explicit length
  // in the format.
  logOutput_ = [](std::string_view msg, bool error) {
    std::fprintf(stderr, "%s%.*s\n", error ? "error: " : "", static_cast<int>(msg.size()), msg.data());
  };
}

Runtime::~Runtime() {
  // Scenes close while current_ and the lists in impl_ are still in place, because OnDisable and
  // OnDestroy run here and may call Runtime::Current().
  for (auto& s : scenes_) RuntimeImpl::CloseScene(*this, *s);
  scenes_.clear();
  impl_->loads.clear();
  RuntimeImpl::DropRoutines(*this);
  {
    // Waits for a thread that is posting through the link, while the queue still exists.
    std::lock_guard lock(link_->mutex_);
    link_->runtime_ = nullptr;
  }
  current_ = nullptr;
  detail::g_now = {};
}

bool RuntimeLink::Post(std::function<void()> f) {
  // Held across the forwarded call, not just the null check: otherwise the destructor could finish
  // between the two and the post would reach a freed queue.
  std::lock_guard lock(mutex_);
  if (!runtime_) return false;
  runtime_->Post(std::move(f));
  return true;
}

void RuntimeLink::EndRealWork() {
  std::lock_guard lock(mutex_);
  if (runtime_) runtime_->EndRealWork();
}

int Runtime::AddPhaseHook(Phase p, std::function<void()> hook) {
  int id = impl_->nextHookId++;
  impl_->hooks.push_back({id, p, std::make_shared<std::function<void()>>(std::move(hook))});
  return id;
}
void Runtime::RemovePhaseHook(int id) {
  std::erase_if(impl_->hooks, [id](const Impl::Hook& h) { return h.id == id; });
}

void Runtime::RunFrames(int n) {
  // quitDone_ is set at the end of a frame, so the frame in which Quit() is called still runs to
  // its end and only the following ones are dropped.
  for (int i = 0; i < n && !quitDone_; ++i) Step();
}
void Runtime::RunSeconds(double s) {
  // The small margin keeps rounding from adding a frame. At 10 fps and time 0.1, RunSeconds(0.2)
  // computes 0.1 + 0.2 = 0.30000000000000004; frame 3 is at 0.3, just below that, so without the
  // margin a third step would run instead of two.
  double end = time_ + s - kTimeEpsilon;
  while (time_ < end && !quitDone_) Step();
}

void Runtime::Step() {
  impl_->inFrame = true;
  AdvanceTime();          // 1
  DrainQueue();           // 2
  impl_->RunHooks(Phase::Input);   // 3
  RunStarts(false);       // 4
  RunUpdates();           // 5
  RuntimeImpl::RunRoutines(*this);      // 6
  RuntimeImpl::RunDelayedCalls(*this);  // 7
  impl_->RunHooks(Phase::Tweens);  // 8
  impl_->RunHooks(Phase::Media);   // 9
  RunLateUpdates();       // 10
  DestroyQueued();        // 11
  ChangeScenes();         // 12
  RunStarts(true);        // 13
  EndFrame();             // 14
  impl_->inFrame = false;
}

void Runtime::AdvanceTime() {
  // Counted before the clock is asked, so the first frame is number 1. With the default fixed
  // clock it is at 1/30 s and its deltaTime is also 1/30 s.
  ++frame_;
  double t = clock_->NextFrameTime(frame_);
  deltaTime_ = static_cast<float>(t - time_);
  time_ = t;
  detail::g_now = {time_, frame_};
}

// enabledFrame tells the two calls apart. A component enabled after frame 5 has ended carries 5,
// and 5 < 6 lets it start early in frame 6. One enabled during frame 6 carries 6, fails that test
// and waits for the call with true at the frame's end.
void Runtime::RunStarts(bool enabledThisFrame) {
  auto& im = *impl_;
  // A Start may enable more components: at the frame's end those start too, until none is left.
  while (!im.pendingStart.empty()) {
    std::vector<Component*> due;
    std::vector<Component*> keep;
    for (auto* c : im.pendingStart) {
      if (c->started_ || c->destroyed_) continue;
      if ((enabledThisFrame || c->record_->enabledFrame < frame_) && c->isActiveAndEnabled()) due.push_back(c);
      else keep.push_back(c);
    }
    // Stored back before any Start runs, so components enabled by those calls are appended to the
    // new list and not lost. Inactive ones stay in it until they become active.
    im.pendingStart = std::move(keep);
    if (due.empty()) return;
    for (auto* c : due)
      if (!c->started_ && c->isActiveAndEnabled()) {
        // The conditions are tested again just above because an earlier Start in this batch may
        // have disabled this component, and because one switched off and on before its Start is in
        // the list twice. Setting the flag before the call keeps a Start that throws from being
        // run again.
        c->started_ = true;
        RuntimeImpl::Call(*this, *c, "Start", [c] { c->Start(); });
      }
    if (!enabledThisFrame) return;  // those enabled by these calls start at the end of the frame
  }
}

// Runs of one class at a time (object.h: Component::RunFrameCalls), in creation order.
void Runtime::RunUpdates() { impl_->updaters.Call(); }

void Runtime::RunLateUpdates() { impl_->lateUpdaters.Call(); }

void Component::FrameCallEscaped(Component& c, const char* what, const char* message) {
  RuntimeImpl::LogEscaped(Runtime::Current(), c, what, message);
}

void Runtime::DestroyQueued() {
  auto& im = *impl_;
  while (!im.destroyComponents.empty() || !im.destroyObjects.empty()) {
    // Taken into locals so that Destroy() calls made by the handlers below fill fresh lists, which
    // the outer loop handles in another pass.
    auto comps = std::move(im.destroyComponents);
    auto objs = std::move(im.destroyObjects);
    im.destroyComponents.clear();
    im.destroyObjects.clear();
    // Everything this pass frees is marked before any call, so a Destroy() made by an OnDestroy
    // below is a no-op and nothing is freed twice, whatever order the Destroy() calls came in.
    auto underDestroyed = [](const GameObject* o) {
      for (auto* p = o->parent_; p; p = p->parent_)
        if (p->pendingDestroy_) return true;
      return false;
    };
    // Only the topmost doomed objects are kept, as freeing one frees its subtree. If a parent and
    // its child are both queued and marked, tops holds just the parent.
    std::vector<GameObject*> tops;
    for (auto* o : objs)
      if (!underDestroyed(o)) tops.push_back(o);
    DyingSet dying;
    std::vector<Component*> subtreeComponents;
    for (auto* top : tops) {
      std::vector<GameObject*> stack{top};
      while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        g->pendingDestroy_ = true;
        dying.insert(g);
        for (auto& c : g->components_) {
          // From here on Activate and RunStarts pass over the component, so a handler that
          // re-enables something in a dying subtree does not bring it back.
          c->destroyed_ = true;
          dying.insert(static_cast<const Component*>(c.get()));
          subtreeComponents.push_back(c.get());
        }
        for (auto& ch : g->children_) stack.push_back(ch.get());
      }
    }
    std::vector<Component*> single;
    // A component inside a dying subtree is left to that subtree, and one queued twice is taken
    // once, since the first entry puts it in the set.
    for (auto* c : comps)
      if (!dying.contains(static_cast<const Component*>(c))) {
        dying.insert(static_cast<const Component*>(c));
        single.push_back(c);
      }
    for (auto* c : single) {
      RuntimeImpl::Deactivate(*this, *c);
      c->StopAllCoroutines();
      // A component whose Awake never ran gets no OnDestroy; destroyCalled_ limits the others to
      // one call.
      if (c->awoken_ && !c->destroyCalled_) {
        c->destroyCalled_ = true;
        RuntimeImpl::Call(*this, *c, "OnDestroy", [c] { c->OnDestroy(); });
      }
      RuntimeImpl::Forget(*this, c);
    }
    // The doomed trees are switched off before the first OnDestroy in them, so their handlers see
    // the whole tree inactive.
    for (auto* o : tops) {
      o->activeSelf_ = false;
      o->RefreshHierarchy(false);
    }
    for (auto* c : subtreeComponents) {
      if (c->awoken_ && !c->destroyCalled_) {
        c->destroyCalled_ = true;
        RuntimeImpl::Call(*this, *c, "OnDestroy", [c] { c->OnDestroy(); });
      }
      RuntimeImpl::Forget(*this, c);
    }
    // Must come after the handlers, which may still follow these pointers, and before the erasures
    // below, which free the memory they point to.
    ClearLinksTo(dying);
    // Single components go before whole objects. Their owners are not in the dying set, so object_
    // is still valid here.
    for (auto* c : single) {
      auto& list = c->object_->components_;
      std::erase_if(list, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    }
    for (auto* o : tops) {
      // An object without a parent is owned by its scene's root list. Erasing the owning pointer
      // frees the object with its components and children.
      auto& from = o->parent_ ? o->parent_->children_ : o->scene_->roots_;
      std::erase_if(from, [o](const std::unique_ptr<GameObject>& p) { return p.get() == o; });
    }
  }
}

// Plain pointer fields that a scene or code set, to what is about to be freed, on every component
// that outlives this pass: one destroyed by an OnDestroy above goes in the next pass, and its
// OnDisable and OnDestroy there read its fields.
void Runtime::ClearLinksTo(const DyingSet& dying) {
  for (auto* c : impl_->components)
    if (c && !dying.contains(static_cast<const Component*>(c)) && c->classInfo() && c->classInfo()->holdsRawLinks)
      for (auto& f : c->classInfo()->fields)
        if (f.clear) f.clear(*c, dying);
}

// Loads are handled in request order, and each successful one replaces what is open: with two in
// one frame, the first scene is opened, then closed again by the second. A failed load only fails
// its handle.
void Runtime::ChangeScenes() {
  auto& im = *impl_;
  while (!im.loads.empty()) {
    auto load = std::move(im.loads.front());
    // Removed from the list before any handler runs, because a handler may call LoadScene and so
    // grow the list. Such a load is picked up by this same loop.
    im.loads.erase(im.loads.begin());
    if (!load.scene) {
      load.handle.state()->Fail(load.error);
      continue;
    }
    // All scenes are closed before any is freed, so a handler in one can still reach objects in
    // another.
    for (auto& s : scenes_) RuntimeImpl::CloseScene(*this, *s);
    scenes_.clear();
    // Anything still queued for destruction belonged to the scenes just freed; the next
    // DestroyQueued would follow dangling pointers.
    im.destroyObjects.clear();
    im.destroyComponents.clear();
    scenes_.push_back(std::move(load.scene));
    Scene& opened = *scenes_.back();
    Trace("scene", {{"name", opened.name()}});
    RuntimeImpl::OpenScene(*this, opened);
    // Completed after OpenScene, so whoever waits on the handle finds the scene with its Awake
    // calls already made.
    load.handle.state()->Succeed(&opened);
  }
}

void Runtime::EndFrame() {
  auto& im = *impl_;
  if (im.componentsDirty) {
    std::erase(im.components, nullptr);
    for (size_t i = 0; i < im.components.size(); ++i) im.components[i]->record_->trackIndex = static_cast<int64_t>(i);
    // Removes blanked slots and renumbers the rest: [A, null, C] becomes [A, C] and C's stored
    // index goes from 2 to 1. The runs are rebuilt from empty because the positions they cover
    // have shifted. Member pointers let one lambda serve both lists.
    auto compact = [](Impl::FrameList& fl, int64_t Component::Record::*index, detail::FrameRun Component::Record::*call) {
      std::erase(fl.list, nullptr);
      fl.runs.clear();
      for (size_t i = 0; i < fl.list.size(); ++i) {
        auto& rec = *fl.list[i]->record_;
        rec.*index = static_cast<int64_t>(i);
        fl.Cover(i + 1, rec.*call);
      }
    };
    compact(im.updaters, &Component::Record::updateIndex, &Component::Record::update);
    compact(im.lateUpdaters, &Component::Record::lateIndex, &Component::Record::lateUpdate);
    im.componentsDirty = false;
  }
  if (quitRequested_ && !quitDone_) {
    // Walked by index with the size read anew, since a handler may create components and make the
    // vector reallocate. enabled_ is not tested, so a disabled component on an active object is
    // told as well.
    for (size_t i = 0; i < im.components.size(); ++i) {
      Component* c = im.components[i];
      if (c && c->awoken_ && c->object_->activeInHierarchy())
        RuntimeImpl::Call(*this, *c, "OnApplicationQuit", [c] { c->OnApplicationQuit(); });
    }
    quitDone_ = true;
    Trace("quit", {});
  }
}

bool Runtime::DrainQueue() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(queueMutex_);
    // The work runs outside the lock, so a task may call Post without deadlock. What it posts
    // waits for the next drain.
    work.swap(queue_);
  }
  for (auto& f : work) f();
  return !work.empty();
}

void Runtime::Post(std::function<void()> f) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(f));
  }
  impl_->posted.notify_all();
}

bool Runtime::WaitForPost(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(queueMutex_);
  // The condition is checked before sleeping and after each wake-up, so a post made just before
  // the call is not missed. Nothing is run here; the caller still has to drain the queue.
  return impl_->posted.wait_until(lock, deadline, [this] { return !queue_.empty(); });
}

Scene& Runtime::CreateScene(std::string name) {
  scenes_.push_back(std::make_unique<Scene>(std::move(name)));
  Scene& s = *scenes_.back();
  RuntimeImpl::OpenScene(*this, s);
  return s;
}

// The text is parsed right away, but the outcome is reported in the scenes phase: an Error is kept
// as text in the pending load, and ChangeScenes fails the handle with it. On success progress
// stands at 0.9 until the scene is opened.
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
        // An inactive object hides its whole subtree, so its children are not pushed.
        if (!o->activeInHierarchy()) continue;
        if (o->name() == nameOrPath) return o;
        // Pushed last to first so that the first child is popped first: A with children B and C is
        // searched as A, B, C.
        for (auto c = o->children().rbegin(); c != o->children().rend(); ++c) stack.push_back(c->get());
      }
    }
  return nullptr;
}

Component* Runtime::FindComponentByName(std::string_view className, bool includeInactive) const {
  for (auto* c : impl_->components)
    if (c && !c->destroyed_ && c->classInfo() && c->classInfo()->Is(className) &&
        (includeInactive || c->object_->activeInHierarchy()))
      return c;
  return nullptr;
}

// The asset must not be null, as its key is written at once. A known key has its entry replaced in
// place; holders of the earlier shared_ptr keep that asset alive.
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

// Registered assets win over the resolver and are returned without a look at type. Pass error in
// empty: a null result with text in error is taken as the resolver's own message, while null with
// no text gets the general one below.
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

void RuntimeImpl::LogEscaped(Runtime& rt, Component& c, const char* what, const char* message) {
  rt.LogError(c.gameObject().path() + ": " + std::string(c.typeName()) + ": exception in " + what + ": " + message);
}

void RuntimeImpl::Track(Runtime& rt, Component& c) {
  auto& im = *rt.impl_;
  // The component remembers its position in each list, so Forget can clear its slot without a
  // search.
  c.record_->trackIndex = static_cast<int64_t>(im.components.size());
  im.components.push_back(&c);
  if (auto run = c.record_->update) {
    c.record_->updateIndex = static_cast<int64_t>(im.updaters.list.size());
    im.updaters.Add(&c, run);
  }
  if (auto run = c.record_->lateUpdate) {
    c.record_->lateIndex = static_cast<int64_t>(im.lateUpdaters.list.size());
    im.lateUpdaters.Add(&c, run);
  }
}

// The slot is cleared only if it still holds this component, and the indexes then become -1, so a
// second call does no harm. Slots are blanked, not erased, because the lists may be in the middle
// of a walk and other components' indexes must stay right.
void RuntimeImpl::Forget(Runtime& rt, Component* c) {
  auto& im = *rt.impl_;
  auto& rec = *c->record_;
  if (rec.trackIndex >= 0 && rec.trackIndex < static_cast<int64_t>(im.components.size()) &&
      im.components[rec.trackIndex] == c) {
    im.components[rec.trackIndex] = nullptr;
    im.componentsDirty = true;
  }
  rec.trackIndex = -1;
  auto drop = [&](Runtime::Impl::FrameList& fl, int64_t& index) {
    if (index >= 0 && index < static_cast<int64_t>(fl.list.size()) && fl.list[index] == c) {
      fl.list[index] = nullptr;
      im.componentsDirty = true;
    }
    index = -1;
  };
  drop(im.updaters, rec.updateIndex);
  drop(im.lateUpdaters, rec.lateIndex);
  if (!im.pendingStart.empty()) std::erase(im.pendingStart, c);
  StopOwnedBy(rt, *c);
}

void RuntimeImpl::Activate(Runtime& rt, Component& c) {
  if (c.destroyed_) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    Call(rt, c, "Awake", [&c] { c.Awake(); });
  }
  // Read after Awake on purpose: Awake may have disabled or destroyed the component or switched
  // its object off. A disabled component thus gets Awake but no OnEnable.
  if (c.enabled_ && !c.destroyed_ && c.object_->activeInHierarchy() && !c.onEnabledCalled_) {
    c.onEnabledCalled_ = true;
    Call(rt, c, "OnEnable", [&c] { c.OnEnable(); });
    if (!c.started_) {
      c.record_->enabledFrame = rt.frame_;
      rt.impl_->pendingStart.push_back(&c);
    }
  }
}

void RuntimeImpl::Deactivate(Runtime& rt, Component& c) {
  // Pairs each OnDisable with an earlier OnEnable. The flag is cleared before the call, so a
  // handler that deactivates its own component again does not re-enter.
  if (!c.onEnabledCalled_) return;
  c.onEnabledCalled_ = false;
  Call(rt, c, "OnDisable", [&c] { c.OnDisable(); });
}

void RuntimeImpl::QueueDestroy(Runtime& rt, GameObject& o) { rt.impl_->destroyObjects.push_back(&o); }
void RuntimeImpl::QueueDestroy(Runtime& rt, Component& c) { rt.impl_->destroyComponents.push_back(&c); }

void RuntimeImpl::OpenScene(Runtime& rt, Scene& s) {
  s.open_ = true;
  std::vector<GameObject*> stack;
  for (auto& r : s.roots_) stack.push_back(r.get());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    // The whole scene is tracked before the first Awake below, so an Awake can find components by
    // class name anywhere in it.
    for (auto& c : o->components_) Track(rt, *c);
    for (auto& ch : o->children_) stack.push_back(ch.get());
  }
  // By index, because an Awake may add roots while the loop runs; those are then visited too.
  for (size_t i = 0; i < s.roots_.size(); ++i) s.roots_[i]->RefreshHierarchy(true);
}

void RuntimeImpl::CloseScene(Runtime& rt, Scene& s) {
  // OnDisable goes through the whole scene before the first OnDestroy. Objects stay allocated
  // throughout; the caller frees them by clearing scenes_.
  for (auto& r : s.roots_) r->RefreshHierarchy(false);
  std::vector<GameObject*> stack;
  for (auto& r : s.roots_) stack.push_back(r.get());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    for (auto& c : o->components_) {
      Component* comp = c.get();
      if (comp->awoken_ && !comp->destroyCalled_) {
        comp->destroyCalled_ = true;
        Call(rt, *comp, "OnDestroy", [comp] { comp->OnDestroy(); });
      }
      comp->destroyed_ = true;
      // Leaves no pointer to the component in the runtime's lists, which outlive the scene.
      Forget(rt, comp);
    }
    for (auto& ch : o->children_) stack.push_back(ch.get());
  }
  s.open_ = false;
}

}  // namespace engine
