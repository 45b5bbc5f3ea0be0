/*
 * Holds the installed device in one process-wide slot, which makes a headless device when it has
 * none, and implements what devices share: orientation, head pose and the headless clock. An
 * orientation change goes to the input first and then to the screen. A head pose is stored,
 * applied at once and applied again by a hook in the input phase.
 */
#include "platform/device/device_service.h"

#include <cmath>

#include "platform/device/camera.h"
#include "platform/engine/runtime.h"
#include "platform/engine/service_slot.h"

#ifndef WARD360_VERSION
#define WARD360_VERSION "0.0"
#endif

namespace engine {

namespace {
ServiceSlot<DeviceService>& Slot() {
  static ServiceSlot<DeviceService> slot("engine::DeviceService::Install()", []() -> std::unique_ptr<DeviceService> {
    return std::make_unique<HeadlessDevice>();
  });
  return slot;
}
}  // namespace

DeviceService::DeviceService() : version_(WARD360_VERSION), poseHook_(Phase::Input, [this] { ApplyHeadPose(); }) {
  // Gives the screen the input's starting orientation, so the two agree before anyone sets one.
  screen_.DeviceTurned(input_.deviceOrientation());
}

DeviceService::~DeviceService() = default;

DeviceService& DeviceService::Get() { return Slot().Get(); }

void DeviceService::Install(std::unique_ptr<DeviceService> device) { Slot().Install(std::move(device)); }

HeadlessDevice& InstallHeadlessDevice() {
  auto d = std::make_unique<HeadlessDevice>();
  // Taken before the move empties d; it stays valid until another Install replaces the device.
  HeadlessDevice& ref = *d;
  DeviceService::Install(std::move(d));
  return ref;
}

void DeviceService::SetDeviceOrientation(DeviceOrientation o) {
  input_.SetDeviceOrientation(o);
  screen_.DeviceTurned(o);
}

void DeviceService::SetHeadPose(float yaw, float pitch, float roll) {
  // Stored in the x, y, z order that Euler is given below: yaw 90 with pitch 10 becomes (10, 90,
  // 0).
  headPose_ = Vector3{pitch, yaw, roll};
  poseHook_.Ensure();
  ApplyHeadPose();
}

void DeviceService::ApplyHeadPose() {
  if (!headPose_) return;
  // The main camera is looked up on each call, so the pose follows when another camera becomes
  // main.
  if (Camera* cam = Camera::main()) cam->transform().localRotation = Quaternion::Euler(*headPose_);
}

// ---- headless ----

DateTime HeadlessDevice::LocalNow() const {
  double elapsed = Runtime::Exists() ? Runtime::Current().time() - startRuntimeTime_ : 0.0;
  // The small addition keeps a rounding error from losing a second: 2.9999999 counts as 3. The
  // clamp keeps the clock from running before its start when a newer runtime's time is behind
  // startRuntimeTime_.
  auto seconds = static_cast<int64_t>(std::floor(std::max(elapsed, 0.0) + 1e-6));
  return DateTime::FromEpochSeconds(start_.ToEpochSeconds() + seconds);
}

void HeadlessDevice::SetNow(DateTime now) {
  start_ = now;
  startRuntimeTime_ = Runtime::Exists() ? Runtime::Current().time() : 0.0;
}

bool HeadlessDevice::SetNow(std::string_view text) {
  DateTime d;
  if (!DateTime::Parse(text, d)) return false;
  SetNow(d);
  return true;
}

}  // namespace engine
