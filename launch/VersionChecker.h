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
  // Shown while no fresh configuration answer has come: a message and the control that fetches
  // again (Checkforupdate_click).
  std::vector<engine::GameObject*> checkAgainUI;
  // Of the update alert: the store button, up when a store page is published; otherwise the
  // message that sends the user to the device's store.
  std::vector<engine::GameObject*> storeButtonUI;
  std::vector<engine::GameObject*> noStorePageUI;
  std::string cur_version;
  std::string new_version;
  std::string appurl;
  SplashScreen* splashScreen = nullptr;

  void Start() override;
  void AfterSplashUI();
  void ApplyRemoteConfig(const engine::ConfigResponse& response);
  void GetNewVersion();
  void Checkforupdate_click();
  void OpenAppURL_click();

  // A version text as a decimal number in the device's number format ("1.3", or "1,3" on a comma
  // device); nullopt when it is not one.
  static std::optional<float> ParseVersion(const std::string& text);
  static void Bind(engine::ClassBuilder<VersionChecker>& c);

 private:
  void StartFetch(userAttributes, appAttributes);
  void ShowCheckAgain();
  void ListenForFetches();
  bool listening_ = false;
};
