#pragma once
// The package cache on disk. One location, "<data>/packages"; each version of a package lies in
// "<location>/<package name>/<sha256>/<package file name>", where the package name is the file
// name without ".bundle". Downloads write "<file name>.part" beside it and rename it into place
// only after its SHA-256 matched, so a folder alone never means anything. A version counts as
// cached only when that file's SHA-256 is the catalog's: it is hashed once, and a marker
// "<file name>.verified" beside it keeps the result for as long as the file stays the same
// (size, modification time, inode), so a file of the right size with other bytes never counts.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/asset_delivery/package_format.h"

struct stat;

namespace engine {

class PackageCache {
 public:
  explicit PackageCache(std::string dataFolder);

  const std::vector<std::string>& locations() const { return locations_; }
  // Where downloads go (the first location).
  const std::string& location() const { return locations_.front(); }

  std::string PackageFolder(std::string_view packageName) const;
  std::string VersionFolder(const CatalogPackage& p) const;
  std::string VerifiedPath(const CatalogPackage& p) const;
  std::string PartialPath(const CatalogPackage& p) const { return VerifiedPath(p) + ".part"; }
  // What a resumable download keeps about the host's copy (validators).
  std::string PartialInfoPath(const CatalogPackage& p) const { return VerifiedPath(p) + ".part.json"; }

  std::string MarkerPath(const CatalogPackage& p) const { return VerifiedPath(p) + ".verified"; }

  // Whether the verified file of this version is there with the catalog's SHA-256 (by its marker,
  // else by hashing it, which writes the marker).
  bool IsCached(const CatalogPackage& p) const { return Check(p) == Copy::Cached; }
  // The same check, telling a copy that is not there from one that is there with other bytes
  // (damaged since its download: only verified files are ever renamed into that place).
  enum class Copy { Cached, Missing, Damaged };
  Copy Check(const CatalogPackage& p) const;
  // Writes the marker for a verified file whose bytes were just hashed (by its download), so the
  // next check does not hash it again. Best effort: without it the next check hashes.
  void MarkVerified(const CatalogPackage& p) const;
  // Bytes of this version that an earlier download left and the next one resumes from: a
  // partial file no longer than the package, with what the host said about its copy beside it.
  int64_t ResumableBytes(const CatalogPackage& p) const;
  // Anything but a folder where the cache location, the package's folder or its version's
  // folder belongs would fail every download for good: it is renamed aside ("<path>.aside-N").
  // Returns what was moved, for the trace; empty when nothing was in the way.
  std::string MoveObstaclesAside(const CatalogPackage& p) const;
  // Removes the version's folder and the package's folder when a refused download left them
  // empty.
  void RemoveEmptyFolders(const CatalogPackage& p) const;

  // Every cached version of the package named (file name without ".bundle") in every location,
  // with its folder; whether anything went. A name that is not one path component (empty, ".",
  // "..", holding a separator) removes nothing.
  bool ClearAllCachedVersions(std::string_view packageName) const;

  // Recorded for the platform's sake; packages are stored as they come either way.
  bool compressionEnabled() const { return compression_.load(); }
  void SetCompressionEnabled(bool on) { compression_.store(on); }

 private:
  void WriteMarker(const CatalogPackage& p, const struct stat& st) const;

  std::vector<std::string> locations_;
  std::atomic<bool> compression_{true};
};

// A name usable as one path component inside a cache location.
bool IsSafeFolderName(std::string_view name);

}  // namespace engine
