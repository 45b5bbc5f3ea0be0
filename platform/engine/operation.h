#pragma once
// Operation handles: what every asynchronous platform call returns. Platform code completes an
// operation only on the main thread (from the main-thread queue), so a handle's state never
// changes in the middle of a frame phase.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/check.h"
#include "platform/engine/lifetime.h"

namespace engine {

enum class OperationStatus { None, Succeeded, Failed };

class OperationStateBase {
 public:
  virtual ~OperationStateBase() = default;
  OperationStatus status = OperationStatus::None;
  float percentComplete = 0;  // 0 to 1
  std::string error;          // set when failed, for logs and traces
  int refCount = 1;
  bool valid = true;
  bool isDone() const { return status != OperationStatus::None; }
  // Called when the reference count reaches zero (unload what the operation holds).
  std::function<void()> onRelease;

 protected:
  void FireCompleted();
  std::vector<std::function<void()>> completed_;
  template <class T>
  friend class OperationHandle;
};

template <class T>
class OperationState : public OperationStateBase {
 public:
  T result{};
  void Succeed(T value) {
    ENGINE_CHECK(!isDone(), "an operation completes once: complete it only from the code that started it");
    result = std::move(value);
    percentComplete = 1;
    status = OperationStatus::Succeeded;
    FireCompleted();
  }
  void Fail(std::string message) {
    ENGINE_CHECK(!isDone(), "an operation completes once: complete it only from the code that started it");
    error = std::move(message);
    status = OperationStatus::Failed;
    FireCompleted();
  }
};

template <>
class OperationState<void> : public OperationStateBase {
 public:
  void Succeed() {
    ENGINE_CHECK(!isDone(), "an operation completes once: complete it only from the code that started it");
    percentComplete = 1;
    status = OperationStatus::Succeeded;
    FireCompleted();
  }
  void Fail(std::string message) {
    ENGINE_CHECK(!isDone(), "an operation completes once: complete it only from the code that started it");
    error = std::move(message);
    status = OperationStatus::Failed;
    FireCompleted();
  }
};

// A shared view of one operation. Copies see the same state; Release() drops one reference and
// invalidates this copy.
template <class T>
class OperationHandle {
 public:
  using State = OperationState<T>;
  OperationHandle() = default;
  explicit OperationHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}
  static OperationHandle Create() { return OperationHandle(std::make_shared<State>()); }

  bool IsValid() const { return state_ && state_->valid; }
  bool IsDone() const { return state_ && state_->isDone(); }
  OperationStatus Status() const { return state_ ? state_->status : OperationStatus::None; }
  float PercentComplete() const { return state_ ? state_->percentComplete : 0.0f; }
  const std::string& Error() const {
    static const std::string none;
    return state_ ? state_->error : none;
  }
  template <class U = T>
    requires(!std::is_void_v<U>)
  const U& Result() const {
    ENGINE_CHECK(state_, "Result() of an empty handle: check IsValid() or IsDone() first");
    return state_->result;
  }
  // Runs cb on the main thread when the operation completes; at once if it already has.
  void OnCompleted(std::function<void(const OperationHandle&)> cb) const { OnCompleted(Lifetime{}, std::move(cb)); }
  // The same, for as long as owner lives (a component: OnCompleted(*this, ...)); dropped if the
  // owner is destroyed first.
  void OnCompleted(const Lifetime& owner, std::function<void(const OperationHandle&)> cb) const {
    ENGINE_CHECK(state_, "OnCompleted() of an empty handle: check IsValid() first");
    if (owner.expired()) return;
    if (state_->isDone()) {
      cb(*this);
      return;
    }
    // Weak: the state must not own itself through its own callback list (an operation that
    // never completes would never be freed). Whoever completes it holds it meanwhile.
    std::weak_ptr<State> weak = state_;
    state_->completed_.push_back([weak, owner, cb = std::move(cb)] {
      if (owner.expired()) return;
      if (auto s = weak.lock()) cb(OperationHandle(std::move(s)));
    });
  }
  // Another reference to the same operation (for each Release a caller owes).
  void Acquire() const {
    if (state_) ++state_->refCount;
  }
  void Release() {
    if (!IsValid()) return;
    if (--state_->refCount <= 0) {
      state_->valid = false;
      if (state_->onRelease) std::exchange(state_->onRelease, nullptr)();
    }
    state_.reset();
  }
  State* state() const { return state_.get(); }
  std::shared_ptr<OperationStateBase> base() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

inline void OperationStateBase::FireCompleted() {
  auto callbacks = std::move(completed_);
  completed_.clear();
  for (auto& cb : callbacks) cb();
}

}  // namespace engine
