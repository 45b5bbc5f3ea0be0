#include "platform/asset_delivery/package_cache.h"

#include <filesystem>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

bool IsSafeFolderName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

PackageCache::PackageCache(std::string dataFolder) {
  while (dataFolder.size() > 1 && dataFolder.back() == '/') dataFolder.pop_back();
  locations_.push_back(dataFolder + "/packages");
}

std::string PackageCache::PackageFolder(std::string_view packageName) const {
  return location() + "/" + std::string(packageName);
}

std::string PackageCache::VersionFolder(const CatalogPackage& p) const {
  return PackageFolder(PackageNameOf(p.fileName)) + "/" + p.sha256;
}

std::string PackageCache::VerifiedPath(const CatalogPackage& p) const { return VersionFolder(p) + "/" + p.fileName; }

bool PackageCache::IsCached(const CatalogPackage& p) const {
  std::error_code ec;
  auto path = VerifiedPath(p);
  if (!fs::is_regular_file(path, ec)) return false;
  auto size = fs::file_size(path, ec);
  return !ec && static_cast<int64_t>(size) == p.size;
}

void PackageCache::RemoveEmptyFolders(const CatalogPackage& p) const {
  std::error_code ec;
  if (fs::is_empty(VersionFolder(p), ec) && !ec) fs::remove(VersionFolder(p), ec);
  auto folder = PackageFolder(PackageNameOf(p.fileName));
  if (fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
}

bool PackageCache::ClearAllCachedVersions(std::string_view packageName) const {
  if (!IsSafeFolderName(packageName)) return false;
  bool any = false;
  for (auto& loc : locations_) {
    fs::path folder = fs::path(loc) / std::string(packageName);
    std::error_code ec;
    // remove_all does not follow a symbolic link: a link planted here goes, its target stays.
    if (!fs::exists(fs::symlink_status(folder, ec))) continue;
    if (fs::remove_all(folder, ec) > 0 && !ec) any = true;
  }
  return any;
}

}  // namespace engine
