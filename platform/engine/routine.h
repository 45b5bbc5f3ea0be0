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
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

#include "platform/engine/operation.h"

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
  std::exception_ptr error;

  Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception() { error = std::current_exception(); }

  struct Awaiter {
    promise_type* p;
    detail::Wait w;
    bool ready;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(Handle) {
      w.frame = detail::NowFrame();
      p->wait = std::move(w);
    }
    void await_resume() noexcept { p->wait = {}; }
  };

  Awaiter await_transform(WaitSeconds w) {
    detail::Wait d;
    d.kind = detail::Wait::Kind::Seconds;
    d.until = detail::NowSeconds() + w.seconds;
    return {this, std::move(d), false};
  }
  Awaiter await_transform(WaitNextFrame) {
    detail::Wait d;
    d.kind = detail::Wait::Kind::Frame;
    return {this, std::move(d), false};
  }
  Awaiter await_transform(WaitUntil w) {
    bool now = w.condition();
    detail::Wait d;
    d.kind = detail::Wait::Kind::Until;
    d.condition = std::move(w.condition);
    return {this, std::move(d), now};
  }
  Awaiter await_transform(WaitFor w) {
    bool now = !w.op || w.op->isDone() || !w.op->valid;
    detail::Wait d;
    d.kind = detail::Wait::Kind::Operation;
    d.op = std::move(w.op);
    return {this, std::move(d), now};
  }
  template <class T>
  Awaiter await_transform(const OperationHandle<T>& h) {
    return await_transform(WaitFor(h));
  }
  Awaiter await_transform(const RoutineHandle& h) {
    detail::Wait d;
    d.kind = detail::Wait::Kind::Routine;
    d.routine = h.state();
    return {this, std::move(d), !h.IsRunning()};
  }
  // co_await SubRoutine(): started on the same component, awaited to its end.
  Awaiter await_transform(Routine r);
};

}  // namespace engine
