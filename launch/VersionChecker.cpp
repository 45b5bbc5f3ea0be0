#include "launch/VersionChecker.h"

#include "launch/CustomDebug.h"
#include "launch/CustomFunction.h"
#include "launch/Launchapp.h"
#include "launch/SplashScreen.h"
#include "platform/device.h"

void VersionChecker::Start() { splashScreen = GetComponent<SplashScreen>(); }

// Once per run, for as long as this checker lives (also one that never woke, which gets no
// OnDestroy); later fetches report through the same handler.
void VersionChecker::ListenForFetches() {
  if (listening_) return;
  listening_ = true;
  engine::RemoteConfig::Get().AddFetchCompletedListener(
      *this, [this](const engine::ConfigResponse& r) { ApplyRemoteConfig(r); });
}

void VersionChecker::AfterSplashUI() {
  cur_version = engine::Application::version();
  CustomDebug::Debug("Current version : " + cur_version);
  if (!engine::RemoteConfig::Installed()) {
    CustomDebug::Debug("No remote configuration service installed");
    return;
  }
  ListenForFetches();
  StartFetch(userAttributes{}, appAttributes{});
}

void VersionChecker::StartFetch(userAttributes, appAttributes) { engine::RemoteConfig::Get().Fetch(); }

void VersionChecker::ApplyRemoteConfig(const engine::ConfigResponse& response) {
  switch (response.requestOrigin) {
    case engine::ConfigOrigin::Default:
      engine::Debug::Log("No setting loaded this session; using default value");
      ShowCheckAgain();
      break;
    case engine::ConfigOrigin::Cached:
      engine::Debug::Log("No setting loaded this sessioning; using cached values from a previous session.");
      ShowCheckAgain();
      break;
    case engine::ConfigOrigin::Remote:
      GetNewVersion();
      break;
  }
}

// The launch waits for a fresh answer: the user gets the control that asks again, unless the
// update alert (which has its own) is up.
void VersionChecker::ShowCheckAgain() {
  if (!CustomFunction::IsGoArrayActiveSelf(updateAlertUI) || updateAlertUI.empty())
    CustomFunction::GoArraySetActive(checkAgainUI, true);
}

std::optional<float> VersionChecker::ParseVersion(const std::string& text) {
  return engine::Application::numberFormat().Parse(text);
}

void VersionChecker::GetNewVersion() {
  auto& config = engine::RemoteConfig::Get();
  if (config.HasKey("android_version")) new_version = config.GetString("android_version", "");
  if (config.HasKey("android_appurl")) appurl = config.GetString("android_appurl", "");

  // A version on either side that is no number never raises the alert: an alert that no
  // published version could ever lift would leave the user nowhere to go.
  float published = 0;
  bool comparable = true;
  if (!new_version.empty()) {
    if (auto p = ParseVersion(new_version)) published = *p;
    else {
      comparable = false;
      CustomDebug::Debug("Published version \"" + new_version + "\" is not a decimal number; no update alert");
    }
  }
  float installed = 0;
  if (auto i = ParseVersion(cur_version)) installed = *i;
  else {
    comparable = false;
    CustomDebug::Debug("Installed version \"" + cur_version + "\" is not a decimal number; no update alert");
  }

  if (splashScreen) CustomFunction::GoArraySetActive(splashScreen->splashUIGo, false);
  CustomFunction::GoArraySetActive(checkAgainUI, false);
  if (comparable && published > installed && !new_version.empty()) {
    // Without a published store page the store button would open nothing.
    CustomFunction::GoArraySetActive(storeButtonUI, !appurl.empty());
    CustomFunction::GoArraySetActive(noStorePageUI, appurl.empty());
    CustomFunction::GoArraySetActive(updateAlertUI, true);
    return;
  }
  if (launchapp) launchapp->AfterVersionCheck();
}

void VersionChecker::Checkforupdate_click() {
  if (!engine::RemoteConfig::Installed()) return;
  CustomFunction::GoArraySetActive(checkAgainUI, false);
  ListenForFetches();
  StartFetch(userAttributes{}, appAttributes{});
}

void VersionChecker::OpenAppURL_click() {
  if (appurl.empty()) return;  // nothing published to open
  engine::Application::OpenURL(appurl);
}

void VersionChecker::Bind(engine::ClassBuilder<VersionChecker>& c) {
  c.Field("launchapp", &VersionChecker::launchapp)
      .Field("updateAlertUI", &VersionChecker::updateAlertUI)
      .Field("checkAgainUI", &VersionChecker::checkAgainUI)
      .Field("storeButtonUI", &VersionChecker::storeButtonUI)
      .Field("noStorePageUI", &VersionChecker::noStorePageUI)
      .Field("cur_version", &VersionChecker::cur_version)
      .Field("new_version", &VersionChecker::new_version)
      .Field("appurl", &VersionChecker::appurl)
      .Field("splashScreen", &VersionChecker::splashScreen);
  c.Operation("AfterSplashUI", &VersionChecker::AfterSplashUI)
      .Operation("GetNewVersion", &VersionChecker::GetNewVersion)
      .Operation("Checkforupdate_click", &VersionChecker::Checkforupdate_click)
      .Operation("OpenAppURL_click", &VersionChecker::OpenAppURL_click);
}
ENGINE_REGISTER_COMPONENT(VersionChecker, "VersionChecker")
