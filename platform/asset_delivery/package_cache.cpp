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

int64_t PackageCache::ResumableBytes(const CatalogPackage& p) const {
  std::error_code ec;
  auto part = PartialPath(p);
  if (!fs::is_regular_file(part, ec) || !fs::is_regular_file(PartialInfoPath(p), ec)) return 0;
  auto size = fs::file_size(part, ec);
  if (ec || static_cast<int64_t>(size) > p.size) return 0;
  return static_cast<int64_t>(size);
}

std::string PackageCache::MoveObstaclesAside(const CatalogPackage& p) const {
  std::string moved;
  for (const std::string& folder : {location(), PackageFolder(PackageNameOf(p.fileName)), VersionFolder(p)}) {
    std::error_code ec;
    auto st = fs::symlink_status(folder, ec);
    if (ec || !fs::exists(st) || fs::is_directory(st)) continue;
    for (int n = 1; n < 1000; ++n) {
      std::string aside = folder + ".aside-" + std::to_string(n);
      if (fs::exists(fs::symlink_status(aside, ec))) continue;
      fs::rename(folder, aside, ec);
      if (!ec) moved += (moved.empty() ? "" : "; ") + folder + " was no folder, moved aside to " + aside;
      break;
    }
  }
  return moved;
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
