/*
 * Start sets up the screen, launches XR in a coroutine and asks for a scan if no viewer is known,
 * after which Update polls the viewer's controls.
 */
#include "viewer/CardboardStartup2.h"

#include "platform/device.h"
#include "platform/xr.h"
#include "viewer/ManualXRControl.h"

void CardboardStartup2::Start() {
  engine::Screen::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
  engine::Screen::SetBrightness(1);
  // StartXR runs on over later frames, so the scan below is requested before its outcome is known
  // and even if the loader fails.
  if (cardBoardSceneNumber == 0) StartCoroutine(ManualXRControl::StartXR());
  if (!engine::CardboardApi::IsDeviceParamsSaved()) engine::CardboardApi::ScanDeviceParams();
}

void CardboardStartup2::Update() {
  if (engine::CardboardApi::IsGearButtonPressed()) engine::CardboardApi::ScanDeviceParams();
  if (engine::CardboardApi::IsCloseButtonPressed()) engine::Application::Quit();
  if (engine::CardboardApi::IsViewerNewParams()) engine::CardboardApi::ReloadDeviceParams();
}

void CardboardStartup2::Bind(engine::ClassBuilder<CardboardStartup2>& c) {
  c.Field("cardBoardSceneNumber", &CardboardStartup2::cardBoardSceneNumber);
}
ENGINE_REGISTER_COMPONENT(CardboardStartup2, "CardboardStartup2")
