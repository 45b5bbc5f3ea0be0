#pragma once
// Lifetimes of scene objects and components, for whatever must not outlive them: links between
// objects (engine::Ref, in object.h) and subscriptions a component makes for as long as it lives.
//
// A Lifetime is a weak view of one object's life: it expires when the object is freed (at the
// end of the frame it was destroyed in, or when its scene closes). A default Lifetime never
// expires (a subscription for the whole process). Main thread only, like the scene graph; copies
// may travel through other threads.
#include <atomic>
#include <concepts>
#include <cstdint>
#include <utility>

namespace engine {

namespace detail {
struct LifeBlock {
  std::atomic<uint32_t> refs{1};
  bool alive = true;
};
inline void Retain(LifeBlock* b) {
  if (b) b->refs.fetch_add(1, std::memory_order_relaxed);
}
inline void Drop(LifeBlock* b) {
  if (b && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete b;
}
}  // namespace detail

class Lifetime {
 public:
  Lifetime() = default;
  // Any object with a lifetime() (GameObject, Component): handle.OnCompleted(*this, ...).
  template <class T>
    requires requires(const T& t) {
      { t.lifetime() } -> std::same_as<Lifetime>;
    }
  Lifetime(const T& owner) : Lifetime(owner.lifetime()) {}  // NOLINT: implicit on purpose
  explicit Lifetime(detail::LifeBlock* b) : b_(b) { detail::Retain(b_); }
  Lifetime(const Lifetime& o) : b_(o.b_) { detail::Retain(b_); }
  Lifetime(Lifetime&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  Lifetime& operator=(Lifetime o) noexcept {
    std::swap(b_, o.b_);
    return *this;
  }
  ~Lifetime() { detail::Drop(b_); }

  // The owner is gone: a subscription made for it is dropped, a link to it reads as missing.
  bool expired() const { return b_ && !b_->alive; }
  // Bound to an owner (false for the process-long default).
  bool bounded() const { return b_ != nullptr; }

 private:
  detail::LifeBlock* b_ = nullptr;
};

namespace detail {
// Held by each object and component: made on first use, expired when the owner is freed.
class LifeOwner {
 public:
  LifeOwner() = default;
  LifeOwner(const LifeOwner&) = delete;
  LifeOwner& operator=(const LifeOwner&) = delete;
  ~LifeOwner() {
    End();
    Drop(b_);
  }
  Lifetime Get() const {
    if (!b_) {
      b_ = new LifeBlock();
      b_->alive = !ended_;
    }
    return Lifetime(b_);
  }
  void End() {
    ended_ = true;
    if (b_) b_->alive = false;
  }

 private:
  mutable LifeBlock* b_ = nullptr;
  bool ended_ = false;
};
}  // namespace detail

}  // namespace engine
