#include "app/cloud_wiring.h"

#include "platform/cloud/dynamo_client.h"

namespace ward360::app {

std::string CloudIdentityPath(const std::string& dataDir) { return dataDir + "/cloud_identity.json"; }

std::unique_ptr<engine::CloudTables> MakeCloudTables(const CloudSettings& cloud, const std::string& dataDir) {
  engine::DynamoCloudOptions o;
  o.endpoint = cloud.endpoint;
  o.identityPool = cloud.identityPool.empty() ? kLocalIdentityPool : cloud.identityPool;
  o.identityRegion = cloud.identityRegion.empty() ? kLocalRegion : cloud.identityRegion;
  o.tableRegion = cloud.tableRegion.empty() ? kLocalRegion : cloud.tableRegion;
  o.identityFile = dataDir.empty() ? "" : CloudIdentityPath(dataDir);
  return engine::MakeDynamoCloudTables(o);
}

}  // namespace ward360::app
