#pragma once
// Where a platform service (the store, the remote configuration, the asset delivery, the device,
// the network, XR) is installed. One rule for all of them:
//   - Get() returns the installed service. A slot with a headless fallback makes it on first use
//     (the device, the network, XR serve headless runs unasked); a slot without one stops with a
//     check that names the Install() call, in every build.
//   - Install() destroys the previous service before the new one takes its place (it may hold a
//     file or a port the new one opens); null uninstalls.
// Main thread only, like the scene graph.
#include <memory>
#include <string>

#include "platform/engine/check.h"

namespace engine {

template <class T>
class ServiceSlot {
 public:
  using Fallback = std::unique_ptr<T> (*)();
  // installCall names the call for the message: "engine::LocalStore::Install()".
  explicit ServiceSlot(const char* installCall, Fallback fallback = nullptr)
      : installCall_(installCall), fallback_(fallback) {}
  ServiceSlot(const ServiceSlot&) = delete;
  ServiceSlot& operator=(const ServiceSlot&) = delete;

  T& Get() {
    if (!service_ && fallback_) service_ = fallback_();
    ENGINE_CHECK(service_, std::string("no service installed: call ") + installCall_ + " first");
    return *service_;
  }
  bool Installed() const { return service_ != nullptr; }
  void Install(std::unique_ptr<T> service) {
    service_.reset();
    service_ = std::move(service);
  }

 private:
  const char* installCall_;
  Fallback fallback_;
  std::unique_ptr<T> service_;
};

}  // namespace engine
