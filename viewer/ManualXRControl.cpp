/*
 * The loader comes up before the subsystems and goes down after them, since they run on it;
 * starting is a routine that waits, stopping is done in one call.
 */
#include "viewer/ManualXRControl.h"

#include "platform/xr.h"

engine::Routine ManualXRControl::StartXR() {
  engine::Debug::Log("Initializing XR...");
  auto init = engine::XRManager::InitializeLoader();
  co_await engine::WaitFor(init);
  // The wait also ends when initialisation fails, so only this check tells.
  if (!engine::XRManager::activeLoader()) {
    engine::Debug::LogError("Initializing XR Failed. Check Editor or Player log for details.");
    co_return;
  }
  engine::Debug::Log("Starting XR...");
  engine::XRManager::StartSubsystems();
}

void ManualXRControl::StopXR() {
  engine::Debug::Log("Stopping XR...");
  engine::XRManager::StopSubsystems();
  engine::XRManager::DeinitializeLoader();
  engine::Debug::Log("XR stopped completely.");
}
