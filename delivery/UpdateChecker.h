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
#include "platform/widgets.h"

class UpdateDownloader;

class UpdateChecker : public engine::Component {
 public:
  std::vector<engine::GameObject*> CheckingUpdateUI;
  std::vector<engine::GameObject*> NetworkErrorUI;
  // Optional, one per layout: the network error's own words (the server could not be reached),
  // and where a failure of another kind (a damaged or missing catalog) says its words instead.
  std::vector<engine::GameObject*> networkErrorMessage;
  std::vector<engine::Text*> networkErrorReason;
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
  // Shows the network error, in the words of the failure's kind.
  void ShowNetworkError(const std::string& error);

  void Update() override;
  static void Bind(engine::ClassBuilder<UpdateChecker>& c);

 private:
  engine::Routine CoroutineICC();
  engine::Routine checkUpdate();
  void CompareAndRecord(const std::vector<std::shared_ptr<engine::ResourceLocator>>& locators);
};
