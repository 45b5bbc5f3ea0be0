#pragma once
// The four rules that every download screen shares (the main content download and each catalog
// item): how a byte count reads, whether it fits the free storage, how long the rest will take,
// and the clean-up of outdated cached packages.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/device/number_format.h"

namespace DownloadRules {

// A byte count as the user reads it: number and unit joined without a space ("1.9KB").
struct SizeText {
  std::string number;  // "999", "1.9", "250"
  std::string unit;    // "Byte", "KB" or "MB"
  std::string text() const { return number + unit; }
};
// Powers of 1000, one decimal truncated, shortest form in the device's current number format
// ("1,2MB" on a Spanish device); for s > 0.
SizeText SizeTextOf(int64_t s);
SizeText SizeTextOf(int64_t s, const engine::NumberFormat& format);

// Strictly less than the free megabytes: a download of exactly the free size is refused.
bool FitsFreeSpace(int64_t downloadBytes, int32_t freeMegabytes);

// The remaining-time estimate, updated at most once per interval. The state lives on the
// component (its fields deltati, curpercent and remainti), so the caller passes them in.
struct RemainingTimeState {
  float& deltati;
  float& curpercent;
  float& remainti;
};
enum class RemainingCase { NotDue, Hour, Seconds, Minutes };
struct RemainingTime {
  RemainingCase kind = RemainingCase::NotDue;
  int n = 0;  // seconds or minutes; 0 for the hour case
};
// p is the fraction done (0 to 1), u the interval in seconds. deltati is advanced by the caller.
RemainingTime EstimateRemainingTime(float p, float u, RemainingTimeState state);
// The main download's English texts: "about 1 hour", "about 12 seconds", "about 3 minutes";
// empty when no estimate is due.
std::string RemainingTimeText(const RemainingTime& r);

// The outdated-package records ("bundlekey" + index) that the clean-up looks at.
inline constexpr int kLastRecordIndex = 1500;
std::string RecordKey(int index);
// Whether a record (at an index the clean-up looks at) already names this folder.
bool IsRecorded(std::string_view folder);

// Whether a package-cache folder belongs to the packages named name: the folder's own name (the
// last piece of its path, trailing separators aside), lower-cased, is name in lower case alone or
// followed by "_assets_all_" and the version. Never a part of the rest of the path, and an empty
// name matches nothing, so "content_a" never takes "content_ab"'s folders.
bool FolderNameMatches(std::string_view folderPath, std::string_view name);

// Removes the cached packages whose records name a folder of nameFilter (FolderNameMatches):
// clears the package's cached versions, deletes the folder (without recursion) and the record.
// Records of other or missing folders, of folders outside the package cache and of folders that
// still hold files stay. Returns how many records went.
int CleanUpOutdatedPackages(std::string_view nameFilter);

// Whether path is a folder strictly inside one of the package cache's locations.
bool IsInsidePackageCache(std::string_view path);

}  // namespace DownloadRules
