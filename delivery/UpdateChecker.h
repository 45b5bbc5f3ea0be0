#pragma once
// The step between the launch decision and the main content download: probes the network,
// brings the content catalogs up to date, records the cached package folders that no updated
// catalog names (the outdated-package records "bundlekey" + index), and hands over to the main
// content download once 4 seconds have passed and the catalog update is done.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/asset_delivery.h"
#include "platform/device.h"
#include "platform/engine.h"

class UpdateDownloader;

class UpdateChecker : public engine::Component {
 public:
  std::vector<engine::GameObject*> CheckingUpdateUI;
  std::vector<engine::GameObject*> NetworkErrorUI;
  std::vector<engine::GameObject*> InternetConnectionUI;
  std::vector<engine::GameObject*> ICCfailedUI;
  UpdateDownloader* updateDownloader = nullptr;
  std::string mainCatalogPath = "01_main_catalog";

  bool flg = false;
  std::vector<std::string> cachepaths;
  std::optional<std::vector<std::string>> subdirectoryEntries;
  std::shared_ptr<engine::Ping> ping;
  float pingStartTime = 0;
  bool flg1 = false;
  bool flg2 = false;

  // The echo probe's address: a deployment setting, on loopback unless the settings file says.
  const std::string pingAddress;
  static constexpr float waitingTime = 30;

  UpdateChecker();

  void CheckUpdate();
  void InternetAvailable();
  void InternetIsNotAvailable();
  void AfterCheckingConnection();
  void InvokeReady();
  void GetReadyTodownload();

  void Update() override;
  static void Bind(engine::ClassBuilder<UpdateChecker>& c);

 private:
  engine::Routine CoroutineICC();
  engine::Routine checkUpdate();
  void CompareAndRecord(const std::vector<std::shared_ptr<engine::ResourceLocator>>& locators);
};
