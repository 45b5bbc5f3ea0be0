/*
 * Turns a catalog package into paths below the cache location and decides from what is on disk
 * whether that version may be used. Check compares the size, then the marker, and hashes the bytes
 * only when the marker does not fit; a good hash, or MarkVerified after a download, writes the
 * marker that spares the next check this work. Nothing about the files is remembered in memory, so
 * the file system decides at each call. The other methods prepare and clean up around downloads.
 */
#include "platform/asset_delivery/package_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/file_system/atomic_file.h"

namespace engine {

namespace fs = std::filesystem;

// Only the exact names "." and ".." are special, so "..a" passes. The separator test keeps a
// joined path directly below its parent folder.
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

namespace {

// What the marker holds: the hash and the identity of the file it was computed over.
std::string MarkerText(const std::string& sha256, const struct stat& st) {
  // For 5 bytes, modified at 100 s and 7 ns, inode 42, the text after the hash is "5 100.7 42". It
  // is compared whole and not parsed back, so the nanoseconds need no padding.
  return sha256 + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ino) + "\n";
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A hash and four numbers fit well within 256 bytes. A missing file reads as empty text, which
  // equals no marker.
  std::string text(256, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace

PackageCache::Copy PackageCache::Check(const CatalogPackage& p) const {
  const std::string path = VerifiedPath(p);
  // O_NOFOLLOW refuses a link in the file's place, and O_NONBLOCK keeps the open from waiting on a
  // pipe; fstat then turns away what is no regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Copy::Missing;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Copy::Missing;
  }
  bool ok = static_cast<uint64_t>(st.st_size) == p.size;
  if (ok && ReadSmallFile(MarkerPath(p)) != MarkerText(p.sha256, st)) {
    Sha256 hash;
    std::vector<char> buffer(1 << 20);
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) hash.Update(buffer.data(), static_cast<size_t>(n));
    if (n != 0) {
      ::close(fd);
      return Copy::Missing;  // unreadable now: not known to be damaged
    }
    ok = hash.HexDigest() == p.sha256;
    // st was taken before the reading, so a write meanwhile that moves the modification time
    // leaves a marker that no longer fits, and the next check hashes again.
    if (ok) WriteMarker(p, st);
  }
  ::close(fd);
  return ok ? Copy::Cached : Copy::Damaged;
}

void PackageCache::MarkVerified(const CatalogPackage& p) const {
  struct stat st {};
  if (::lstat(VerifiedPath(p).c_str(), &st) == 0 && S_ISREG(st.st_mode)) WriteMarker(p, st);
}

void PackageCache::WriteMarker(const CatalogPackage& p, const struct stat& st) const {
  // Renamed into place, so a check never reads half a marker; not synced, as a lost one only
  // means hashing again.
  WriteFileAtomically(MarkerPath(p), MarkerText(p.sha256, st), false);
}

int64_t PackageCache::ResumableBytes(const CatalogPackage& p) const {
  std::error_code ec;
  auto part = PartialPath(p);
  if (!fs::is_regular_file(part, ec) || !fs::is_regular_file(PartialInfoPath(p), ec)) return 0;
  auto size = fs::file_size(part, ec);
  // A partial file of exactly p.size still counts; one byte more cannot be a beginning of the
  // package.
  if (ec || size > p.size) return 0;
  return static_cast<int64_t>(size);
}

std::string PackageCache::MoveObstaclesAside(const CatalogPackage& p) const {
  std::string moved;
  // Outermost first: a file in the place of an outer folder hides whatever lies below it.
  for (const std::string& folder : {location(), PackageFolder(PackageNameOf(p.fileName)), VersionFolder(p)}) {
    std::error_code ec;
    auto st = fs::symlink_status(folder, ec);
    // The status is that of a link itself, so even a link to a folder is moved aside.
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
  // The version's folder goes first, as the package's folder cannot be empty before that.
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
    // On failure remove_all returns the largest value of its type, so the count alone would look
    // like success.
    if (fs::remove_all(folder, ec) > 0 && !ec) any = true;
  }
  return any;
}

}  // namespace engine
