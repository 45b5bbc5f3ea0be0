#pragma once
// The free storage that downloads are measured against.
#include <cstdint>

class StorageSpaceChecker {
 public:
  StorageSpaceChecker() = delete;
  // Free megabytes of the device's storage for downloads (capped at the 32-bit range).
  static int32_t Getspacesize();
};
