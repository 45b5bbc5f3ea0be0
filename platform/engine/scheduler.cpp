// Routines and delayed calls: started by components, resumed and called by the runtime in their
// phases of the frame.
#include <algorithm>

#include "platform/engine/runtime_impl.h"

namespace engine {

namespace {
constexpr double kTimeEpsilon = 1e-9;

bool Ready(const Runtime& rt, RoutineState& s) {
  auto& w = s.wait;
  switch (w.kind) {
    case detail::Wait::Kind::None: return true;
    case detail::Wait::Kind::Seconds: return rt.frameCount() > w.frame && rt.time() + kTimeEpsilon >= w.until;
    case detail::Wait::Kind::Frame: return rt.frameCount() > w.frame;
    case detail::Wait::Kind::Until: return rt.frameCount() > w.frame && w.condition();
    case detail::Wait::Kind::Operation: return !w.op || w.op->isDone() || !w.op->valid;
    case detail::Wait::Kind::Routine: {
      auto other = w.routine.lock();
      return !other || other->done;
    }
  }
  return true;
}

// Records and frames lie apart from the lists: ask for a record some entries ahead, and for the
// frame of one nearer (its record fetched by then), to hide the wait for each.
void FetchAhead(const std::vector<std::shared_ptr<RoutineState>>& list, size_t i) {
  if (i + 8 < list.size()) __builtin_prefetch(list[i + 8].get());
  if (i + 4 < list.size()) __builtin_prefetch(list[i + 4]->handle.address());
}

void Finish(RoutineState& s) {
  s.handle.destroy();
  s.handle = {};
  s.done = true;
  s.wait.Release();  // what it waited on goes with it
}
}  // namespace

void detail::Wait::Release() {
  condition = nullptr;
  op.reset();
  routine.reset();
}

RoutineHandle RuntimeImpl::Start(Runtime& rt, Component& owner, Routine r) {
  auto h = r.Take();
  if (!h) return {};
  if (!owner.object_->activeInHierarchy() || owner.destroyed_) {
    h.destroy();
    rt.LogError("Coroutine couldn't be started because the game object '" + owner.object_->name() +
                "' is inactive");
    return {};
  }
  auto s = std::allocate_shared<RoutineState>(detail::PoolAllocator<RoutineState>());
  s->handle = h;
  s->owner = &owner;
  s->order = rt.impl_->nextRoutine++;
  s->wait.self = s.get();
  h.promise().wait = &s->wait;
  std::erase_if(owner.record_->routines, [](const std::shared_ptr<RoutineState>& r) { return r->done; });
  owner.record_->routines.push_back(s);
  // The first step runs inside the call that starts the routine.
  Resume(rt, std::shared_ptr<RoutineState>(s));
  return RoutineHandle(s);
}

void RuntimeImpl::Sleep(Runtime& rt, std::shared_ptr<RoutineState>&& s) {
  RoutineState* r = s.get();
  r->sleeping = std::move(s);
  rt.impl_->timers.push({r->wait.until, r->order, r});
}

void RuntimeImpl::Resume(Runtime& rt, std::shared_ptr<RoutineState>&& s) {
  if (s->done || s->running) return;
  s->running = true;
  s->handle.resume();
  s->running = false;
  auto& promise = s->handle.promise();
  if (promise.error) {
    std::exception_ptr err = std::move(promise.error);
    Finish(*s);
    try {
      std::rethrow_exception(err);
    } catch (const std::exception& e) {
      LogEscaped(rt, *s->owner, "a routine", e.what());
    } catch (...) {
      LogEscaped(rt, *s->owner, "a routine", "an exception that is not a std::exception");
    }
  } else if (s->handle.done() || s->stopRequested) {
    Finish(*s);
  }
  auto& im = *rt.impl_;
  if (!s->done) {
    auto& w = s->wait;
    switch (w.kind) {
      case detail::Wait::Kind::Seconds: Sleep(rt, std::move(s)); break;
      case detail::Wait::Kind::Routine:
        if (auto other = w.routine.lock(); other && !other->done) {
          other->waiters.push_back(std::move(s));
          break;
        }
        [[fallthrough]];
      default: im.polled.push_back(std::move(s)); break;
    }
    return;
  }
  // Copy: the waiters may start routines of their own.
  auto waiters = std::move(s->waiters);
  s->waiters.clear();
  for (auto& weak : waiters)
    if (auto w = weak.lock(); w && !w->done && !w->running &&
                              w->wait.kind == detail::Wait::Kind::Routine && w->wait.routine.lock() == s)
      Resume(rt, std::move(w));
}

void RuntimeImpl::Stop(Runtime& rt, RoutineState& s) {
  if (s.done) return;
  if (auto child = s.child.lock()) Stop(rt, *child);
  if (s.running) {
    s.stopRequested = true;  // it is on the stack: ends when it next suspends
    return;
  }
  Finish(s);
  // Whoever awaited it resumes in the next routine phase.
  for (auto& weak : s.waiters)
    if (auto w = weak.lock(); w && !w->done) rt.impl_->polled.push_back(std::move(w));
  s.waiters.clear();
}

void RuntimeImpl::StopOwnedBy(Runtime& rt, Component& c) {
  if (c.record_->routines.empty()) return;
  auto routines = std::move(c.record_->routines);
  c.record_->routines.clear();
  for (auto& r : routines) Stop(rt, *r);
  for (auto& r : routines)
    if (!r->done) c.record_->routines.push_back(r);  // running now: ends at its next wait
}

void RuntimeImpl::RunRoutines(Runtime& rt) {
  auto& im = *rt.impl_;
  // Timers first out of the queue (before anything resumes, so a wait begun in this phase waits).
  auto& due = im.due;
  due.clear();
  while (!im.timers.empty() && im.timers.top().until <= rt.time() + kTimeEpsilon) {
    auto routine = std::move(im.timers.top().routine->sleeping);
    im.timers.pop();
    if (routine->done) continue;
    due.push_back(std::move(routine));
  }
  // Polled routines, in the order they suspended; their conditions are read at their turn.
  if (!im.polled.empty()) {
    // Two lists by turns, so a frame allocates nothing; Resume queues each again by its wait.
    auto& current = im.polling;
    current.swap(im.polled);
    for (size_t i = 0; i < current.size(); ++i) {
      FetchAhead(current, i);
      auto& s = current[i];
      if (s->done) continue;
      if (!s->running && Ready(rt, *s)) Resume(rt, std::move(s));
      else im.polled.push_back(std::move(s));
    }
    current.clear();
  }
  for (size_t i = 0; i < due.size(); ++i) {
    FetchAhead(due, i);
    auto& s = due[i];
    if (s->done) continue;
    if (s->wait.frame >= rt.frameCount()) {  // began waiting in this frame
      Sleep(rt, std::move(s));
      continue;
    }
    Resume(rt, std::move(s));
  }
  due.clear();
}

void RuntimeImpl::DropRoutines(Runtime& rt) {
  auto& im = *rt.impl_;
  for (auto& s : im.polled)
    if (!s->done && !s->running) Finish(*s);
  while (!im.timers.empty()) {
    auto s = std::move(im.timers.top().routine->sleeping);
    im.timers.pop();
    if (!s->done && !s->running) Finish(*s);
  }
  im.polled.clear();
}

void RuntimeImpl::RunDelayedCalls(Runtime& rt) {
  auto& im = *rt.impl_;
  if (im.delayed.empty()) return;
  size_t n = im.delayed.size();
  for (size_t i = 0; i < n; ++i) {
    auto& d = im.delayed[i];
    if (d.cancelled || d.frame >= rt.frameCount() || rt.time() + kTimeEpsilon < d.due) continue;
    Component* target = d.target.get();
    if (!target || target->destroyed_) {
      d.cancelled = true;
      continue;
    }
    const OperationInfo* op = d.op;
    if (d.repeat < 0) d.cancelled = true;
    else d.due = std::max(d.due + d.repeat, rt.time());
    // d is not used after the call: the call may schedule more and move the list.
    Call(rt, *target, "a delayed call", [&] { op->call(*target, Arg{}); });
  }
  std::erase_if(im.delayed, [](const Runtime::Impl::Delayed& d) { return d.cancelled; });
}

// ---- component entry points ----

RoutineHandle Component::StartCoroutine(Routine r) { return RuntimeImpl::Start(Runtime::Current(), *this, std::move(r)); }

void Component::StopCoroutine(const RoutineHandle& h) {
  auto s = h.state().lock();
  if (s && s->owner == this) RuntimeImpl::Stop(Runtime::Current(), *s);
}

void Component::StopAllCoroutines() {
  if (!Runtime::Exists()) return;
  RuntimeImpl::StopOwnedBy(Runtime::Current(), *this);
}

bool RoutineHandle::IsRunning() const {
  auto s = state_.lock();
  return s && !s->done;
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(Routine r) {
  ENGINE_CHECK(wait && wait->self, "a routine awaits another only while it runs on a component: start it with StartCoroutine");
  auto h = RuntimeImpl::Start(Runtime::Current(), *wait->self->owner, std::move(r));
  wait->self->child = h.state();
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
  rt.impl_->delayed.push_back({Ref<Component>(this), &op, rt.time() + delaySeconds, -1.0, rt.frameCount()});
}

void Component::InvokeRepeating(std::string_view operation, float delaySeconds, float repeatSeconds) {
  auto& rt = Runtime::Current();
  auto& op = DelayedOperation(*this, operation);
  rt.impl_->delayed.push_back({Ref<Component>(this), &op, rt.time() + delaySeconds,
                               std::max(0.0, static_cast<double>(repeatSeconds)), rt.frameCount()});
}

void Component::CancelInvoke() {
  for (auto& d : Runtime::Current().impl_->delayed)
    if (d.target.get() == this) d.cancelled = true;
}

void Component::CancelInvoke(std::string_view operation) {
  for (auto& d : Runtime::Current().impl_->delayed)
    if (d.target.get() == this && d.op->name == operation) d.cancelled = true;
}

bool Component::IsInvoking(std::string_view operation) const {
  for (auto& d : Runtime::Current().impl_->delayed)
    if (d.target.get() == this && !d.cancelled && d.op->name == operation) return true;
  return false;
}

}  // namespace engine
