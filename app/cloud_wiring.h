#pragma once
// The cloud tables a run (and `ward360 results`) talks to, made from the settings: the local
// stack on loopback unless the settings name another endpoint, pool and regions.
#include <memory>
#include <string>

#include "app/settings.h"
#include "platform/cloud_tables.h"

namespace ward360::app {

// The pool and region the local stack answers to, used when the settings give none.
inline constexpr const char* kLocalIdentityPool = "local:ward360";
inline constexpr const char* kLocalRegion = "us-east-1";

// Where a device keeps its identity id.
std::string CloudIdentityPath(const std::string& dataDir);
std::unique_ptr<engine::CloudTables> MakeCloudTables(const CloudSettings& cloud, const std::string& dataDir);

}  // namespace ward360::app
