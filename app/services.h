#pragma once
// The services of a run (local store, device, network, disk space, remote configuration and the
// deployment settings components read), put in place from the settings and the session script,
// and taken away in the order their contracts ask: the remote configuration before the runtime
// ends (its requests report to it), the store after (components may write it as they end).
#include <optional>
#include <string>

#include "app/device_wiring.h"
#include "app/script.h"
#include "app/settings.h"
#include "platform/network/system_network.h"

namespace engine {
class ScriptedRemoteConfig;
}

namespace ward360::app {

// Where the remote configuration service keeps its last fresh answer.
std::string KeptConfigPath(const std::string& dataDir);

class RunServices {
 public:
  explicit RunServices(std::string dataDir) : dataDir_(std::move(dataDir)) {}
  ~RunServices();
  RunServices(const RunServices&) = delete;
  RunServices& operator=(const RunServices&) = delete;

  // store.sqlite3 in the data folder; the settings for components; the disk space's folder.
  // Throws engine::Error for a store that cannot be opened.
  void InstallStore();
  void Publish(const Settings& effective);
  // A script or --headless plays on the headless device; otherwise the desktop's.
  void InstallDevice(bool headless);
  // The machine's network (interfaces and a real echo probe), unless the script sets `network`
  // (setup or steps): then the headless one of InstallDevice stays, as the script drives it.
  void InstallNetwork(const Script* script, engine::SystemNetworkOptions options);
  // The real service at address, unless the script sets the document (setup or steps): then a
  // scripted one, answering at first the setup's document, else the one beside the content.
  void InstallRemoteConfig(const Script* script, const std::string& address, const std::string& contentFolder);

  // The setup line's store writes and device state.
  void ApplySetup(const Setup& setup);
  // device, network, free_mb, look, press and remote_config steps: "" when done, else why not.
  std::string DeviceStep(const Step& step);

  // The content host's packages, cached in the data folder.
  void InstallAssetDelivery(const std::string& contentBase);
  // The cloud tables of the settings (the local stack by default).
  void InstallCloud(const CloudSettings& cloud);
  void UninstallBeforeRuntime();
  void UninstallAfterRuntime();

 private:
  void KeepAnswer();
  std::string dataDir_;
  engine::ScriptedRemoteConfig* scriptedConfig_ = nullptr;
  std::optional<HeadlessDeviceKit> device_;
  bool storeInstalled_ = false, configInstalled_ = false, deviceInstalled_ = false, networkInstalled_ = false;
  bool assetDeliveryInstalled_ = false;
  bool cloudInstalled_ = false;
};

}  // namespace ward360::app
