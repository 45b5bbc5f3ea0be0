/*
 * Sets the frame pace at start and, on quit, cancels the tweens before stopping this component's
 * coroutines.
 */
#include "launch/KillAllCoroutineWithQuit.h"

#include "platform/device.h"
#include "platform/tween.h"

void KillAllCoroutineWithQuit::Start() {
  // Vertical sync is off so that the target rate sets the pace.
  engine::QualitySettings::SetVSyncCount(0);
  engine::Application::SetTargetFrameRate(30);
}

void KillAllCoroutineWithQuit::OnApplicationQuit() {
  engine::Debug::Log("Application was finished by script");
  engine::Tweens::CancelAll();
  StopAllCoroutines();
}

ENGINE_REGISTER_COMPONENT(KillAllCoroutineWithQuit, "KillAllCoroutineWithQuit")
