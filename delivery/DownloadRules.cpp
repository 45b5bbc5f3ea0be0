#include "delivery/DownloadRules.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "launch/CustomDebug.h"
#include "platform/asset_delivery.h"
#include "platform/device.h"
#include "platform/file_system.h"
#include "platform/local_store.h"

namespace DownloadRules {

namespace {

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (auto& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// The last piece of a path split at every "/" and "\"; empty after a trailing separator.
std::string LastPiece(std::string_view path) {
  auto pos = path.find_last_of("/\\");
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

}  // namespace

SizeText SizeTextOf(int64_t s) { return SizeTextOf(s, engine::Application::numberFormat()); }

SizeText SizeTextOf(int64_t s, const engine::NumberFormat& format) {
  if (s < 1000) return {std::to_string(s), "Byte"};
  if (s < 1000000) return {format.Format(static_cast<float>(s / 100) / 10.0f), "KB"};
  return {format.Format(static_cast<float>(s / 100000) / 10.0f), "MB"};
}

bool FitsFreeSpace(int64_t downloadBytes, int32_t freeMegabytes) {
  return static_cast<float>(downloadBytes) / 1000000.0f < static_cast<float>(freeMegabytes);
}

RemainingTime EstimateRemainingTime(float p, float u, RemainingTimeState st) {
  if (st.deltati < u) return {};
  // The interval's nominal length, even when the frame ran late: the estimate stays smooth.
  float rem = u * (1 - p) / (p - st.curpercent);
  // Done and unmoved (0/0) reads as nothing left; a fraction that went back cannot be timed.
  if (std::isnan(rem) || rem < 0) rem = 0;
  st.deltati = 0;
  st.curpercent = p;
  st.remainti = rem;
  if (rem > 3600) return {RemainingCase::Hour, 0};
  if (rem < 60) return {RemainingCase::Seconds, static_cast<int>(rem)};
  st.remainti = rem / 60;
  return {RemainingCase::Minutes, static_cast<int>(st.remainti)};
}

std::string RemainingTimeText(const RemainingTime& r) {
  switch (r.kind) {
    case RemainingCase::NotDue: return {};
    case RemainingCase::Hour: return "about 1 hour";
    case RemainingCase::Seconds: return "about " + std::to_string(r.n) + " seconds";
    case RemainingCase::Minutes: return "about " + std::to_string(r.n) + " minutes";
  }
  return {};
}

bool FolderNameMatches(std::string_view folderPath, std::string_view name) {
  if (name.empty()) return false;
  while (!folderPath.empty() && (folderPath.back() == '/' || folderPath.back() == '\\')) folderPath.remove_suffix(1);
  const std::string own = ToLower(LastPiece(folderPath));
  const std::string want = ToLower(name);
  // The packer names each package "<group>_assets_all_<hash>".
  return own == want || own.starts_with(want + "_assets_all_");
}

std::string RecordKey(int index) { return "bundlekey" + std::to_string(index); }

bool IsRecorded(std::string_view folder) {
  auto& store = engine::LocalStore::Get();
  for (int i = 0; i <= kLastRecordIndex; ++i)
    if (auto key = RecordKey(i); store.HasKey(key) && store.GetString(key) == folder) return true;
  return false;
}

bool IsInsidePackageCache(std::string_view path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Resolved, so that ".." pieces and links cannot lead out of the cache.
  fs::path target = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return false;
  for (auto& location : engine::Caching::GetAllCachePaths()) {
    fs::path root = fs::weakly_canonical(fs::path(location), ec);
    if (ec || root.empty()) continue;
    auto t = target.begin();
    bool prefix = true;
    for (auto r = root.begin(); r != root.end(); ++r, ++t) {
      if (r->empty()) continue;  // a trailing separator of the location
      if (t == target.end() || *t != *r) {
        prefix = false;
        break;
      }
    }
    if (!prefix) continue;
    for (; t != target.end(); ++t)
      if (!t->empty()) return true;  // strictly below the location, never the location itself
  }
  return false;
}

int CleanUpOutdatedPackages(std::string_view nameFilter) {
  auto& store = engine::LocalStore::Get();
  int removed = 0;
  for (int i = 0; i <= kLastRecordIndex; ++i) {
    const std::string key = RecordKey(i);
    if (!store.HasKey(key)) continue;
    const std::string path = store.GetString(key);
    if (!engine::FileSystem::DirectoryExists(path) || !FolderNameMatches(path, nameFilter)) continue;
    // A record is data in the store: it never gets to delete anything outside the cache.
    if (!IsInsidePackageCache(path)) {
      CustomDebug::Debug("outdated package record " + key + " is outside the package cache, left alone: " + path);
      continue;
    }
    // A record ending in a separator names no package; its folder can still go if it is empty.
    if (auto name = LastPiece(path); !name.empty()) engine::Caching::ClearAllCachedVersions(name);
    // Only an empty folder goes; one that still holds files keeps its record for a later pass.
    if (engine::FileSystem::DirectoryExists(path) && !engine::FileSystem::DeleteDirectory(path)) {
      CustomDebug::Debug("outdated package folder still holds files, kept: " + path);
      continue;
    }
    store.DeleteKey(key);
    ++removed;
  }
  return removed;
}

}  // namespace DownloadRules
