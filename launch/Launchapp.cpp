/*
 * VersionChecker calls AfterVersionCheck once the installed version may go on, and a stored
 * APP_REGISTRO_DATE then decides between the update check and the profile form. Start looks up the
 * update checker on its own object, replacing any reference the scene set.
 */
#include "launch/Launchapp.h"

#include "delivery/UpdateChecker.h"
#include "launch/CustomFunction.h"
#include "platform/device.h"
#include "platform/local_store.h"

void Launchapp::Start() {
  engine::LocalStore::Get().SetInt("Is_Already_Visited_VR", 0);
  updateChecker = GetComponent<UpdateChecker>();
}

void Launchapp::AfterVersionCheck() {
  CustomFunction::GoArraySetActive(LoadingUI, true);
  // The key's presence decides; its value is not read.
  if (!engine::LocalStore::Get().HasKey("APP_REGISTRO_DATE")) {
    // The screen is turned to portrait before the form appears.
    engine::Screen::SetAutorotateToLandscapeLeft(false);
    engine::Screen::SetAutorotateToLandscapeRight(false);
    engine::Screen::SetAutorotateToPortrait(true);
    engine::Screen::SetAutorotateToPortraitUpsideDown(true);
    engine::Screen::SetOrientation(engine::ScreenOrientation::Portrait);
    CustomFunction::GoArraySetActive(RegistroUI, true);
  } else if (updateChecker) {
    updateChecker->CheckUpdate();
  }
  // Hidden as soon as the chosen branch returns.
  CustomFunction::GoArraySetActive(LoadingUI, false);
}

void Launchapp::Bind(engine::ClassBuilder<Launchapp>& c) {
  c.Field("LoadingUI", &Launchapp::LoadingUI).Field("RegistroUI", &Launchapp::RegistroUI).Field("updateChecker", &Launchapp::updateChecker);
  c.Operation("AfterVersionCheck", &Launchapp::AfterVersionCheck);
}
ENGINE_REGISTER_COMPONENT(Launchapp, "Launchapp")
