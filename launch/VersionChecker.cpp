#include "launch/VersionChecker.h"

#include <cctype>
#include <charconv>

#include "launch/CustomDebug.h"
#include "launch/CustomFunction.h"
#include "launch/Launchapp.h"
#include "launch/SplashScreen.h"
#include "platform/device.h"

void VersionChecker::Start() { splashScreen = GetComponent<SplashScreen>(); }

void VersionChecker::OnDestroy() {
  if (listener_ && engine::RemoteConfig::Installed()) engine::RemoteConfig::Get().RemoveFetchCompletedListener(listener_);
  listener_ = 0;
}

void VersionChecker::AfterSplashUI() {
  cur_version = engine::Application::version();
  CustomDebug::Debug("Current version : " + cur_version);
  if (!engine::RemoteConfig::Installed()) {
    CustomDebug::Debug("No remote configuration service installed");
    return;
  }
  // Subscribed once per run; later fetches report through the same handler.
  if (!listener_)
    listener_ = engine::RemoteConfig::Get().AddFetchCompletedListener(
        [this](const engine::ConfigResponse& r) { ApplyRemoteConfig(r); });
  StartFetch(userAttributes{}, appAttributes{});
}

void VersionChecker::StartFetch(userAttributes, appAttributes) { engine::RemoteConfig::Get().Fetch(); }

void VersionChecker::ApplyRemoteConfig(const engine::ConfigResponse& response) {
  switch (response.requestOrigin) {
    case engine::ConfigOrigin::Default:
      engine::Debug::Log("No setting loaded this session; using default value");
      break;
    case engine::ConfigOrigin::Cached:
      engine::Debug::Log("No setting loaded this sessioning; using cached values from a previous session.");
      break;
    case engine::ConfigOrigin::Remote:
      GetNewVersion();
      break;
  }
}

std::optional<float> VersionChecker::ParseVersion(const std::string& text) {
  // A decimal number with the point as separator, surrounding white space allowed.
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  if (b == e) return std::nullopt;
  if (text[b] == '+') ++b;
  float v = 0;
  auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e, v, std::chars_format::fixed);
  if (ec != std::errc() || ptr != text.data() + e) return std::nullopt;
  return v;
}

void VersionChecker::GetNewVersion() {
  auto& config = engine::RemoteConfig::Get();
  if (config.HasKey("android_version")) new_version = config.GetString("android_version", "");
  if (config.HasKey("android_appurl")) appurl = config.GetString("android_appurl", "");

  // A published version that is no number never raises the alert; an installed one counts as 0.
  float published = 0;
  bool publishedValid = true;
  if (!new_version.empty()) {
    if (auto p = ParseVersion(new_version)) published = *p;
    else {
      publishedValid = false;
      CustomDebug::Debug("Published version \"" + new_version + "\" is not a decimal number; no update alert");
    }
  }
  float installed = 0;
  if (auto i = ParseVersion(cur_version)) installed = *i;
  else CustomDebug::Debug("Installed version \"" + cur_version + "\" is not a decimal number; taken as 0");

  if (splashScreen) CustomFunction::GoArraySetActive(splashScreen->splashUIGo, false);
  if (publishedValid && published > installed && !new_version.empty()) {
    CustomFunction::GoArraySetActive(updateAlertUI, true);
    return;
  }
  if (launchapp) launchapp->AfterVersionCheck();
}

void VersionChecker::Checkforupdate_click() {
  if (!engine::RemoteConfig::Installed()) return;
  if (!listener_)
    listener_ = engine::RemoteConfig::Get().AddFetchCompletedListener(
        [this](const engine::ConfigResponse& r) { ApplyRemoteConfig(r); });
  StartFetch(userAttributes{}, appAttributes{});
}

void VersionChecker::OpenAppURL_click() {
  if (appurl.empty()) return;  // nothing published to open
  engine::Application::OpenURL(appurl);
}

void VersionChecker::Bind(engine::ClassBuilder<VersionChecker>& c) {
  c.Field("launchapp", &VersionChecker::launchapp)
      .Field("updateAlertUI", &VersionChecker::updateAlertUI)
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
