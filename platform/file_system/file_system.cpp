/*
 * Thin wrappers over std::filesystem and rmdir that report failure through return values, using
 * the error_code overloads for the directory test and the listing.
 */
#include "platform/file_system.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/engine/runtime.h"

namespace engine::FileSystem {

namespace fs = std::filesystem;

bool DirectoryExists(std::string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_directory(fs::path(path), ec);
}

std::vector<std::string> GetDirectories(std::string_view path) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(fs::path(path), ec);
  if (ec) {
    if (Runtime::Exists())
      Runtime::Current().LogError("cannot list the folders of \"" + std::string(path) + "\": " + ec.message());
    return out;
  }
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // Kept apart from ec, so an entry whose type cannot be read is left out without ending the
    // listing.
    std::error_code typeEc;
    if (it->is_directory(typeEc)) names.push_back(it->path().filename().string());
    if (ec) break;
  }
  std::sort(names.begin(), names.end());
  std::string prefix(path);
  // Both "/data" and "/data/" give "/data/a" for a sub-folder a.
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  for (auto& n : names) out.push_back(prefix + n);
  return out;
}

bool DeleteDirectory(std::string_view path) {
  // An empty path names nothing and is refused before any system call, as in DirectoryExists.
  if (path.empty()) return false;
  // rmdir(2) refuses a directory that holds anything, which is exactly the promise.
  return ::rmdir(std::string(path).c_str()) == 0;
}

}  // namespace engine::FileSystem
