#pragma once
// The floor of the synthetic frame: the same per-frame work as the runtime's frame (500 virtual
// Update calls, 300 routines of which half wait a frame and half half a second, 200 ping-pong
// alpha tweens) in a bare loop that knows its work in advance: no scene graph, no lifecycle, no
// checks. The runtime's frame is measured as a ratio to it.
#include <algorithm>
#include <cmath>
#include <coroutine>
#include <memory>
#include <queue>
#include <vector>

namespace frame_floor {

struct Updatable {
  virtual ~Updatable() = default;
  virtual void Update(float dt) = 0;
};
struct Spinner final : Updatable {
  float angle = 0;
  void Update(float dt) override { angle += dt; }
};

class Floor;

// A coroutine that says how it waits in its promise.
struct Task {
  struct promise_type {
    double until = -1;  // < 0: the next frame
    Task get_return_object() { return Task{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };
  std::coroutine_handle<promise_type> h;
};

struct Sleep {
  double until;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Task::promise_type> h) const noexcept { h.promise().until = until; }
  void await_resume() const noexcept {}
};

struct Fade {
  float* alpha;
  double elapsed = 0, duration = 1;
};

class Floor {
 public:
  Floor() {
    for (int i = 0; i < 500; ++i) spinners_.push_back(std::make_unique<Spinner>());
    for (int i = 0; i < 300; ++i) {
      Task t = Loop(i % 2 == 0);
      t.h.resume();
      Park(t.h);
    }
    alphas_.resize(200, 1.0f);
    for (auto& a : alphas_) fades_.push_back({&a});
  }
  ~Floor() {
    for (auto h : frameWaiters_) h.destroy();
    while (!sleepers_.empty()) {
      sleepers_.top().h.destroy();
      sleepers_.pop();
    }
  }
  Floor(const Floor&) = delete;
  Floor& operator=(const Floor&) = delete;

  void Step() {
    ++frame_;
    now_ = frame_ / 30.0;
    const float dt = 1.0f / 30;
    for (auto& s : spinners_) s->Update(dt);
    resumed_.swap(frameWaiters_);
    for (auto h : resumed_) {
      h.resume();
      Park(h);
    }
    resumed_.clear();
    while (!sleepers_.empty() && sleepers_.top().until <= now_) {
      auto h = sleepers_.top().h;
      sleepers_.pop();
      h.resume();
      Park(h);
    }
    for (auto& f : fades_) {
      f.elapsed += dt;
      double legs = f.elapsed / f.duration, leg = std::floor(legs);
      float p = static_cast<float>(std::clamp(legs - leg, 0.0, 1.0));
      if (static_cast<int64_t>(leg) % 2 == 1) p = 1 - p;
      *f.alpha = std::clamp(1 - p, 0.0f, 1.0f);
    }
  }
  double now() const { return now_; }

 private:
  struct Sleeper {
    double until;
    std::coroutine_handle<Task::promise_type> h;
    bool operator>(const Sleeper& o) const { return until > o.until; }
  };
  Task Loop(bool seconds) {
    for (;;) {
      if (seconds) co_await Sleep{now_ + 0.5};
      else co_await Sleep{-1};
    }
  }
  void Park(std::coroutine_handle<Task::promise_type> h) {
    if (h.promise().until < 0) frameWaiters_.push_back(h);
    else sleepers_.push({h.promise().until, h});
  }

  int64_t frame_ = 0;
  double now_ = 0;
  std::vector<std::unique_ptr<Updatable>> spinners_;
  std::vector<std::coroutine_handle<Task::promise_type>> frameWaiters_, resumed_;
  std::priority_queue<Sleeper, std::vector<Sleeper>, std::greater<>> sleepers_;
  std::vector<float> alphas_;
  std::vector<Fade> fades_;
};

}  // namespace frame_floor
