#pragma once
// The device side of a run: a headless device and network whose state a session script sets
// (setup and steps), and the screen as conditions read it.
#include <string>

#include "app/conditions.h"
#include "app/script.h"
#include "platform/device.h"

namespace ward360::app {

class HeadlessDeviceKit {
 public:
  // Installs a fresh headless device and network (replacing any installed).
  static HeadlessDeviceKit Install();
  // Puts back fresh defaults, so nothing of a run outlives it.
  static void Uninstall();

  void ApplySetup(const Setup& setup);
  // device, network, free_mb, look and press steps: "" when done, else why not.
  std::string Apply(const Step& step);

  engine::HeadlessDevice& device() { return *device_; }
  engine::HeadlessNetwork& network() { return *network_; }
  // Another network service takes the headless one's place; network steps are refused.
  void DropNetwork() { network_ = nullptr; }

 private:
  engine::HeadlessDevice* device_ = nullptr;
  engine::HeadlessNetwork* network_ = nullptr;
};

// The installed device's screen.
bool ReadScreen(ScreenView& out);

}  // namespace ward360::app
