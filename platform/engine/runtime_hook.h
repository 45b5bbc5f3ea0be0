#pragma once
// A phase hook that platform services (which outlive any one runtime) keep on whichever runtime
// exists. The hook's function owns a token, so when a runtime is destroyed the token dies with
// its hooks and the service knows not to touch that runtime again.
#include <functional>
#include <memory>

#include "platform/engine/runtime.h"

namespace engine {

class RuntimeHook {
 public:
  RuntimeHook(Phase phase, std::function<void()> fn) : phase_(phase), fn_(std::move(fn)) {}
  RuntimeHook(const RuntimeHook&) = delete;
  RuntimeHook& operator=(const RuntimeHook&) = delete;
  ~RuntimeHook() { Detach(); }

  // Adds the hook to the current runtime unless it is there already; false when no runtime exists.
  bool Ensure() {
    if (!alive_.expired()) return true;
    if (!Runtime::Exists()) return false;
    auto token = std::make_shared<char>(0);
    alive_ = token;
    runtime_ = &Runtime::Current();
    id_ = runtime_->AddPhaseHook(phase_, [token, fn = &fn_] { (*fn)(); });
    return true;
  }
  bool attached() const { return !alive_.expired(); }
  void Detach() {
    if (!alive_.expired()) runtime_->RemovePhaseHook(id_);
    alive_.reset();
    runtime_ = nullptr;
  }

 private:
  Phase phase_;
  std::function<void()> fn_;
  std::weak_ptr<char> alive_;
  Runtime* runtime_ = nullptr;
  int id_ = -1;
};

}  // namespace engine
