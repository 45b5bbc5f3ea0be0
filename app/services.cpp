/*
 * Installs the process-wide services of a run and takes them away in two stages around the end of
 * the runtime, guided by flags the install methods set. InstallDevice has to come before
 * InstallNetwork and ApplySetup, which act on device_ when there is one, and InstallStore before
 * ApplySetup, which writes to the store. A script's later steps reach the device and the scripted
 * configuration through DeviceStep.
 */
#include "app/services.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/cloud_wiring.h"
#include "app/paths.h"
#include "platform/app_settings.h"
#include "platform/disk_space.h"
#include "platform/local_store.h"
#include "platform/asset_delivery.h"
#include "platform/remote_config.h"

namespace ward360::app {

namespace fs = std::filesystem;

namespace {
// Null becomes nullopt, the answer of a service that cannot be reached; other values become their
// JSON text.
std::optional<std::string> DocumentText(const engine::Value& doc) {
  if (doc.isNull()) return std::nullopt;
  return doc.Dump();
}
}  // namespace

std::string KeptConfigPath(const std::string& dataDir) { return dataDir + "/remote_config.kept.json"; }

RunServices::~RunServices() {
  UninstallBeforeRuntime();
  UninstallAfterRuntime();
}

void RunServices::InstallStore() {
  // A script's free_mb is the room the store has too, so a full disk can be played.
  engine::SqliteStoreOptions options;
  // The override is read when the function is called, so a value set by a later step counts as
  // well. An override of 5 gives 5 * 1048576 = 5242880 bytes; without one the result is nullopt.
  options.freeBytes = []() -> std::optional<int64_t> {
    auto mb = engine::DiskSpace::overrideMegabytes();
    if (!mb) return std::nullopt;
    return *mb * 1048576;
  };
  engine::LocalStore::Install(engine::OpenSqliteStore(dataDir_ + "/store.sqlite3", std::move(options)));
  storeInstalled_ = true;
  engine::DiskSpace::SetDataFolder(dataDir_);
}

void RunServices::Publish(const Settings& effective) { PublishSettings(effective); }

// A headless run keeps its kit in device_, and other methods test that to learn whether the device
// can be changed by a script. A desktop run leaves it empty.
void RunServices::InstallDevice(bool headless) {
  deviceInstalled_ = true;
  if (headless) {
    device_ = HeadlessDeviceKit::Install();
    return;
  }
  engine::DeviceService::Install(engine::MakeSystemDevice());
  engine::InstallHeadlessNetwork();
}

void RunServices::InstallNetwork(const Script* script, engine::SystemNetworkOptions options) {
  bool scripted = false;
  if (script) {
    scripted = script->setup && script->setup->network;
    for (auto& s : script->steps) scripted |= s.kind == Step::Kind::Network;
  }
  if (scripted) return;
  if (device_) device_->DropNetwork();
  engine::NetworkService::Install(engine::MakeSystemNetwork(std::move(options)));
  networkInstalled_ = true;
}

void RunServices::InstallRemoteConfig(const Script* script, const std::string& address,
                                      const std::string& contentFolder) {
  configInstalled_ = true;
  std::string kept = KeptConfigPath(dataDir_);
  bool scripted = false;
  const engine::Value* first = nullptr;
  if (script) {
    if (script->setup && script->setup->hasRemoteConfig) {
      scripted = true;
      // A null document in the setup still makes this pointer non-null, so it plays an unreachable
      // service and does not fall back on the file beside the content.
      first = &script->setup->remoteConfig;
    }
    for (auto& s : script->steps) scripted |= s.kind == Step::Kind::RemoteConfig;
  }
  if (!scripted) {
    engine::HttpRemoteConfigOptions o;
    o.address = address;
    o.keptPath = kept;
    engine::RemoteConfig::Install(engine::MakeHttpRemoteConfig(std::move(o)));
    return;
  }
  auto svc = std::make_unique<engine::ScriptedRemoteConfig>(address);
  std::error_code ec;
  if (first) {
    svc->SetAnswer(DocumentText(*first));
  } else if (std::string doc = contentFolder + "/" + kRemoteConfigFile;
             !contentFolder.empty() && fs::is_regular_file(doc, ec)) {
    svc->SetAnswer(ReadFile(doc));
  }
  // A kept answer of an earlier run makes a failed fetch answer as cached, as the real one does.
  engine::ConfigValues values;
  std::string err;
  // A kept file that is absent or does not parse leaves the service without a kept answer; err is
  // dropped, as neither stops the run.
  if (fs::is_regular_file(kept, ec) && engine::ParseConfigDocument(ReadFile(kept), values, err)) svc->SetKept(values);
  // Only an answer of remote origin is written back. The listener captures this, so the service
  // has to go before this object does, which UninstallBeforeRuntime sees to.
  svc->AddFetchCompletedListener([this](const engine::ConfigResponse& r) {
    if (r.requestOrigin == engine::ConfigOrigin::Remote) KeepAnswer();
  });
  // Taken before the move, as svc is empty afterwards. It does not own the service and is valid
  // only while that stays installed.
  scriptedConfig_ = svc.get();
  engine::RemoteConfig::Install(std::move(svc));
}

// As the real service does: a fresh answer is kept for later runs, written whole or not at all.
void RunServices::KeepAnswer() {
  if (!scriptedConfig_ || !scriptedConfig_->kept()) return;
  nlohmann::json doc = nlohmann::json::object();
  for (auto& [k, v] : *scriptedConfig_->kept()) doc[k] = v;
  std::string kept = KeptConfigPath(dataDir_);
  std::string tmp = kept + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << doc.dump();
    if (!out) return;
  }
  std::error_code ec;
  // The temporary file lies in the same folder, so the rename stays within one file system. A
  // failed rename goes into ec and is ignored: the earlier kept answer stays.
  fs::rename(tmp, kept, ec);
}

void RunServices::ApplySetup(const Setup& setup) {
  auto& store = engine::LocalStore::Get();
  for (auto& [key, value] : setup.store) {
    if (auto* i = std::get_if<int32_t>(&value))
      store.SetInt(key, *i);
    else
      store.SetString(key, std::get<std::string>(value));
  }
  if (device_) device_->ApplySetup(setup);
}

std::string RunServices::DeviceStep(const Step& s) {
  // Tested ahead of device_, because a scripted configuration does not need the headless device.
  if (s.kind == Step::Kind::RemoteConfig) {
    if (!scriptedConfig_) return "the remote configuration is not scripted in this run";
    scriptedConfig_->SetAnswer(DocumentText(s.document));
    return {};
  }
  if (!device_) return "only a headless run can change the device";
  return device_->Apply(s);
}

void RunServices::InstallAssetDelivery(const std::string& contentBase) {
  engine::HttpAssetDeliveryOptions o;
  o.baseAddress = contentBase;
  o.dataFolder = dataDir_;
  engine::AssetDelivery::Install(engine::MakeHttpAssetDelivery(std::move(o)));
  assetDeliveryInstalled_ = true;
}

void RunServices::InstallCloud(const CloudSettings& cloud) {
  engine::CloudTables::Install(MakeCloudTables(cloud, dataDir_));
  cloudInstalled_ = true;
}

void RunServices::UninstallBeforeRuntime() {
  // Cleared before the service is removed, so that a later DeviceStep gets a refusal and
  // KeepAnswer returns early, where a stale pointer would be used otherwise.
  scriptedConfig_ = nullptr;
  if (configInstalled_) engine::RemoteConfig::Install(nullptr);
  if (assetDeliveryInstalled_) engine::AssetDelivery::Install(nullptr);
  configInstalled_ = false;
  // Its answers are delivered through the runtime.
  if (cloudInstalled_) engine::CloudTables::Install(nullptr);
  cloudInstalled_ = false;
  // Its probe threads post to the runtime: they end first.
  if (networkInstalled_) engine::NetworkService::Install(nullptr);
  networkInstalled_ = false;
}

void RunServices::UninstallAfterRuntime() {
  if (storeInstalled_) engine::LocalStore::Install(nullptr);
  storeInstalled_ = false;
  engine::AppSettings::Clear();
  if (deviceInstalled_) HeadlessDeviceKit::Uninstall();
  deviceInstalled_ = false;
  device_.reset();
}

}  // namespace ward360::app
