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
#include <exception>
#include <functional>
#include <memory>

#include "platform/engine/operation.h"
#include "platform/engine/pool.h"

namespace engine {

class Component;
struct RoutineState;

namespace detail {
struct Wait {
  enum class Kind { None, Seconds, Frame, Until, Operation, Routine } kind = Kind::None;
  double until = 0;                            // Seconds: resume once time reaches it
  int64_t frame = 0;                           // frame in which the routine suspended
  std::function<bool()> condition;             // Until
  std::shared_ptr<OperationStateBase> op;      // Operation
  std::weak_ptr<RoutineState> routine;         // Routine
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

// What a wait reads of the runtime (defined in runtime.cpp, to keep this header light).
namespace detail {
double NowSeconds();
int64_t NowFrame();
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
  detail::Wait wait;
  Component* owner = nullptr;
  RoutineState* state = nullptr;  // the runtime's record of this routine, which outlives it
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

  // The wait is written into the promise in place: nothing is built or copied per resume.
  struct Awaiter {
    promise_type* p;
    bool ready;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(Handle) noexcept { p->wait.frame = detail::NowFrame(); }
    void await_resume() noexcept {
      auto& w = p->wait;
      switch (w.kind) {
        case detail::Wait::Kind::Until: w.condition = nullptr; break;
        case detail::Wait::Kind::Operation: w.op.reset(); break;
        case detail::Wait::Kind::Routine: w.routine.reset(); break;
        default: break;
      }
      w.kind = detail::Wait::Kind::None;
    }
  };

  Awaiter await_transform(WaitSeconds w) {
    wait.kind = detail::Wait::Kind::Seconds;
    wait.until = detail::NowSeconds() + w.seconds;
    return {this, false};
  }
  Awaiter await_transform(WaitNextFrame) {
    wait.kind = detail::Wait::Kind::Frame;
    return {this, false};
  }
  Awaiter await_transform(WaitUntil w) {
    bool now = w.condition();
    wait.kind = detail::Wait::Kind::Until;
    wait.condition = std::move(w.condition);
    return {this, now};
  }
  Awaiter await_transform(WaitFor w) {
    bool now = !w.op || w.op->isDone() || !w.op->valid;
    wait.kind = detail::Wait::Kind::Operation;
    wait.op = std::move(w.op);
    return {this, now};
  }
  template <class T>
  Awaiter await_transform(const OperationHandle<T>& h) {
    return await_transform(WaitFor(h));
  }
  Awaiter await_transform(const RoutineHandle& h) {
    wait.kind = detail::Wait::Kind::Routine;
    wait.routine = h.state();
    return {this, !h.IsRunning()};
  }
  // co_await SubRoutine(): started on the same component, awaited to its end.
  Awaiter await_transform(Routine r);
};

}  // namespace engine
