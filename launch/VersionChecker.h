#pragma once
// The version gate: compares the installed version with the newest published one from the remote
// configuration, and stops at the update alert or hands over to the launch decision.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/remote_config.h"

class Launchapp;
class SplashScreen;

class VersionChecker : public engine::Component {
 public:
  // Sent with every fetch; the system sends no attributes of its own.
  struct userAttributes {};
  struct appAttributes {};

  Launchapp* launchapp = nullptr;
  std::vector<engine::GameObject*> updateAlertUI;
  std::string cur_version;
  std::string new_version;
  std::string appurl;
  SplashScreen* splashScreen = nullptr;

  void Start() override;
  void OnDestroy() override;
  void AfterSplashUI();
  void ApplyRemoteConfig(const engine::ConfigResponse& response);
  void GetNewVersion();
  void Checkforupdate_click();
  void OpenAppURL_click();

  // A version text as a decimal number ("1.3"); nullopt when it is not one.
  static std::optional<float> ParseVersion(const std::string& text);
  static void Bind(engine::ClassBuilder<VersionChecker>& c);

 private:
  void StartFetch(userAttributes, appAttributes);
  int listener_ = 0;
};
