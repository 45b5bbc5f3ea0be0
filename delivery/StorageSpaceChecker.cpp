/*
 * Clamps before narrowing, so a negative reading gives 0 and a huge one stays positive.
 */
#include "delivery/StorageSpaceChecker.h"

#include <algorithm>
#include <limits>

#include "platform/disk_space.h"

int32_t StorageSpaceChecker::Getspacesize() {
  int64_t mb = engine::DiskSpace::FreeMegabytes();
  return static_cast<int32_t>(std::clamp<int64_t>(mb, 0, std::numeric_limits<int32_t>::max()));
}
