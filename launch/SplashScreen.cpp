/*
 * Start shows the splash and launches a routine that waits, starts the fades and calls the version
 * checker. The fade changes alpha alone; VersionChecker switches the splash objects off later.
 */
#include "launch/SplashScreen.h"

#include "launch/CustomFunction.h"
#include "launch/VersionChecker.h"
#include "platform/tween.h"

void SplashScreen::Start() {
  engine::Runtime::Current().logEnabled = false;
  CustomFunction::GoArraySetActive(splashUIGo, true);
  (void)StartCoroutine(SplashRoutine());
}

engine::Routine SplashScreen::SplashRoutine() {
  co_await engine::WaitSeconds(3);
  for (auto* go : splashUIGo)
    if (go) engine::Tweens::UiAlpha(*go, 0, 0.5f);
  // The scene may leave the reference empty: the checker sits on the same object.
  VersionChecker* checker = versionChecker ? versionChecker : GetComponent<VersionChecker>();
  // The fades are not awaited: the checker is called at about 3 seconds, while they run until
  // about 3.5.
  if (checker) checker->AfterSplashUI();
}

void SplashScreen::Bind(engine::ClassBuilder<SplashScreen>& c) {
  c.Field("splashUIGo", &SplashScreen::splashUIGo).Field("versionChecker", &SplashScreen::versionChecker);
}
ENGINE_REGISTER_COMPONENT(SplashScreen, "SplashScreen")
