#pragma once
// Free storage of the device: megabytes (of 1,048,576 bytes, rounded down) free for the
// application on the file system of the data folder. A set override (a session script's free_mb)
// answers instead of the file system.
#include <cstdint>
#include <optional>
#include <string>

namespace engine::DiskSpace {

// The override, else the file system of the data folder. When the file system cannot be asked
// the answer is 0 and the reason goes to the engine log.
int64_t FreeMegabytes();

void SetDataFolder(std::string path);
std::string dataFolder();
void SetOverride(std::optional<int64_t> megabytes);
std::optional<int64_t> overrideMegabytes();

// The file system holding path (or its nearest existing parent, for a folder not made yet).
std::optional<int64_t> QueryFreeMegabytes(const std::string& path, std::string& error);

}  // namespace engine::DiskSpace
