#pragma once
// Resumable routines: C++20 coroutines owned by a component and resumed by the runtime in the
// routine phase of each frame.
//
//   engine::Routine Fade(Panel* p) {
//     co_await engine::WaitSeconds(3);
//     co_await engine::WaitUntil([p] { return p->ready; });
//     co_await handle;  // or engine::WaitFor(handle): an operation handle
//     co_await Other(); // runs another routine of the same component and waits for its end
//   }
//   RoutineHandle h = StartCoroutine(Fade(panel));
//
// A routine never is a capturing lambda: captures die with the lambda object while the
// coroutine frame lives on. Pass what it needs as parameters (they are copied into the frame).
//
// Ends: a routine ends when it returns, when it is stopped (StopCoroutine, StopAllCoroutines,
// its object becoming inactive, its component destroyed), or when an exception escapes it (logged
// with the object's path; the frame goes on). A routine started by `co_await Sub()` is the
// child of the one awaiting it: stopping the parent stops the child first, so no child runs on
// for a parent that is gone. Awaiting the handle of a routine started on its own
// (`co_await handle`) waits for it without owning it.
//
// Order: in one frame, routines suspended on a frame, a condition or an operation resume first,
// in the order they suspended; then those whose seconds are over, by due time and start order.
// A routine that ends resumes the routines awaiting it at once. A wait that suspends never ends
// in the frame it began: WaitNextFrame, WaitSeconds (even 0) and a WaitUntil that is not yet
// true resume in a later frame.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "platform/engine/operation.h"
#include "platform/engine/pool.h"

namespace engine {

class Component;
struct RoutineState;

namespace detail {
// Kept in the runtime's record of the routine, beside what the routine phase reads of it, so a
// frame's look at a waiting routine touches neither its coroutine frame nor a second line.
struct Wait {
  int64_t frame = 0;                           // frame in which the routine suspended
  double until = 0;                            // Seconds: resume once time reaches it
  enum class Kind : uint8_t { None, Seconds, Frame, Until, Operation, Routine } kind = Kind::None;
  std::function<bool()> condition;             // Until
  std::shared_ptr<OperationStateBase> op;      // Operation
  std::weak_ptr<RoutineState> routine;         // Routine
  RoutineState* self = nullptr;                // the record this wait is kept in
  void Release();                              // drops condition, operation and routine
};
}  // namespace detail

class [[nodiscard]] Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle Take() { return std::exchange(h_, {}); }

 private:
  explicit Routine(Handle h) : h_(h) {}
  Handle h_;
};

// What a wait reads of the runtime: its time and frame, kept here by the runtime each frame (0
// without one), so a co_await reads two numbers and calls nothing.
namespace detail {
struct Now {
  double seconds = 0;
  int64_t frame = 0;
};
extern Now g_now;
inline double NowSeconds() { return g_now.seconds; }
inline int64_t NowFrame() { return g_now.frame; }
}  // namespace detail

struct WaitSeconds {
  double seconds;
  explicit WaitSeconds(double s) : seconds(s) {}
};
struct WaitNextFrame {};
struct WaitUntil {
  std::function<bool()> condition;
  explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
};
struct WaitFor {
  std::shared_ptr<OperationStateBase> op;
  template <class T>
  explicit WaitFor(const OperationHandle<T>& h) : op(h.base()) {}
};

// A started routine. Empty when the routine could not start; not running once it ended.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<RoutineState> s) : state_(std::move(s)) {}
  bool IsRunning() const;
  explicit operator bool() const { return !state_.expired(); }
  const std::weak_ptr<RoutineState>& state() const { return state_; }

 private:
  std::weak_ptr<RoutineState> state_;
};

struct Routine::promise_type {
  // In the runtime's record of this routine, which outlives it (set before the first step
  // runs). The promise and the awaiters stay small, so a routine's frame is a line or two.
  detail::Wait* wait = nullptr;
  std::exception_ptr error;

  // Coroutine frames come from the engine's pools (pool.h), so routines resumed in one phase lie
  // close together.
  static void* operator new(std::size_t n) { return detail::PoolAllocate(n); }
  static void operator delete(void* p, std::size_t n) noexcept { detail::PoolFree(p, n); }

  Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception() { error = std::current_exception(); }

  // The wait is written in place: nothing is built or copied per resume.
  struct Awaiter {
    detail::Wait* w;
    bool ready;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(Handle) noexcept { w->frame = detail::NowFrame(); }
    void await_resume() noexcept {
      if (w->kind >= detail::Wait::Kind::Until) w->Release();
      w->kind = detail::Wait::Kind::None;
    }
  };
  // Seconds and a frame always suspend and hold nothing to drop.
  struct Suspend {
    detail::Wait* w;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle) noexcept { w->frame = detail::NowFrame(); }
    void await_resume() noexcept { w->kind = detail::Wait::Kind::None; }
  };

  Suspend await_transform(WaitSeconds w) {
    wait->kind = detail::Wait::Kind::Seconds;
    wait->until = detail::NowSeconds() + w.seconds;
    return {wait};
  }
  Suspend await_transform(WaitNextFrame) {
    wait->kind = detail::Wait::Kind::Frame;
    return {wait};
  }
  Awaiter await_transform(WaitUntil w) {
    bool now = w.condition();
    wait->kind = detail::Wait::Kind::Until;
    wait->condition = std::move(w.condition);
    return {wait, now};
  }
  Awaiter await_transform(WaitFor w) {
    bool now = !w.op || w.op->isDone() || !w.op->valid;
    wait->kind = detail::Wait::Kind::Operation;
    wait->op = std::move(w.op);
    return {wait, now};
  }
  template <class T>
  Awaiter await_transform(const OperationHandle<T>& h) {
    return await_transform(WaitFor(h));
  }
  Awaiter await_transform(const RoutineHandle& h) {
    wait->kind = detail::Wait::Kind::Routine;
    wait->routine = h.state();
    return {wait, !h.IsRunning()};
  }
  // co_await SubRoutine(): started on the same component, awaited to its end.
  Awaiter await_transform(Routine r);
};

}  // namespace engine
