// The shared download rules: size text, free space, remaining time and the clean-up of
// outdated packages.
#include <cmath>
#include <limits>

#include "delivery/DownloadRules.h"
#include "platform/device.h"
#include "delivery/StorageSpaceChecker.h"
#include "tests/delivery/delivery_fixture.h"

namespace delivery_test {
namespace {

using DownloadRules::RemainingCase;

// The decimal is cut, not rounded: 1999 bytes give 1.9 and not 2, and 999999 stay at 999.9 KB
// instead of turning into 1000 KB. A zero decimal is dropped, so 1000000 is "1". MB is the largest
// unit, which lets its number grow past 999, as in 123456.7.
TEST(SizeText, PowersOfThousandWithOneTruncatedDecimalInShortestForm) {
  struct Case {
    int64_t bytes;
    const char* number;
    const char* unit;
  } cases[] = {
      {1, "1", "Byte"},
      {999, "999", "Byte"},
      {1000, "1", "KB"},
      {1999, "1.9", "KB"},
      {999999, "999.9", "KB"},
      {1000000, "1", "MB"},
      {1250000, "1.2", "MB"},
      {1999999, "1.9", "MB"},
      {31457280, "31.4", "MB"},
      {250000000, "250", "MB"},
      {123456789012, "123456.7", "MB"},
  };
  for (auto& c : cases) {
    // No format is passed, so the points expected in the table depend on the device's number
    // format in force.
    auto t = DownloadRules::SizeTextOf(c.bytes);
    EXPECT_EQ(t.number, c.number) << c.bytes;
    EXPECT_EQ(t.unit, c.unit) << c.bytes;
    EXPECT_EQ(t.text(), std::string(c.number) + c.unit) << c.bytes;
  }
}

// The region decides, not the language alone: es_ES writes a comma and es_MX a point. Both
// separators in the locale name, es_ES and fr-FR, must be understood, and an encoding suffix such
// as .UTF-8 must not get in the way.
TEST(SizeText, WrittenInTheDevicesNumberFormat) {
  struct Case {
    const char* locale;
    int64_t bytes;
    const char* text;
  } cases[] = {{"es_ES.UTF-8", 1250000, "1,2MB"}, {"es_ES", 1999, "1,9KB"}, {"es_ES", 250000000, "250MB"},
               {"fr-FR", 31457280, "31,4MB"},     {"en_GB", 1250000, "1.2MB"}, {"zh_CN", 1250000, "1.2MB"},
               {"C", 1250000, "1.2MB"},           {"es_MX", 1250000, "1.2MB"}};
  for (auto& c : cases)
    EXPECT_EQ(DownloadRules::SizeTextOf(c.bytes, engine::NumberFormatFromLocale(c.locale)).text(), c.text)
        << c.locale;
  // Without a format given, the device's.
  auto& device = engine::InstallHeadlessDevice();
  device.SetNumberFormat(engine::NumberFormatFromLocale("es_ES"));
  EXPECT_EQ(DownloadRules::SizeTextOf(1250000).text(), "1,2MB");
  // The installed device is shared by the whole process. Left in place, its decimal comma would
  // reach later tests that call SizeTextOf without a format.
  engine::DeviceService::Install(nullptr);
}

// An exact fit is refused, so even 0 bytes do not fit into 0 free megabytes. One byte less than
// the limit helps only while a float can show it: 0.999999 stays below 1, but 249.999999 becomes
// 250.
TEST(FreeSpaceRule, StrictlyLessThanTheFreeMegabytes) {
  struct Case {
    int64_t bytes;
    int32_t freeMb;
    bool fits;
  } cases[] = {
      {250000000, 250, false},
      {250000000, 251, true},
      {249000000, 250, true},
      {999999, 1, true},
      // 32-bit floats: 249.999999 rounds to 250, which is not less than 250.
      {249999999, 250, false},
      {1000000, 1, false},
      {0, 0, false},
      {0, 1, true},
      {1, 0, false},
  };
  for (auto& c : cases)
    EXPECT_EQ(DownloadRules::FitsFreeSpace(c.bytes, c.freeMb), c.fits) << c.bytes << " in " << c.freeMb;
}

// The estimate is (1 - p) / (p - previous) * u, in seconds. From 0.25 to 0.5 in a one second
// interval leaves 0.5 / 0.25 * 1 = 2 seconds. At p = 1/128 from 0 it leaves 127 seconds, shown as
// 2 minutes.
TEST(RemainingTime, EstimatesFromTheLastIntervalsRate) {
  struct Case {
    // In order: the interval's nominal length, the time gathered since the last estimate, the
    // progress at that estimate and the progress now.
    float u, deltati, previous, p;
    RemainingCase kind;
    int n;
    // The unit follows the kind: minutes in the Minutes case (127 / 60), but seconds in the
    // Seconds and Hour cases, hence 4095 beside "about 1 hour".
    float remainti;
    const char* text;
  } cases[] = {
      {1, 1, 0, 0.5f, RemainingCase::Seconds, 1, 1, "about 1 seconds"},
      {1, 1, 0.25f, 0.5f, RemainingCase::Seconds, 2, 2, "about 2 seconds"},
      {1, 1, 0, 1.0f / 128, RemainingCase::Minutes, 2, 127.0f / 60, "about 2 minutes"},
      {1, 1, 0, 1.0f / 4096, RemainingCase::Hour, 0, 4095, "about 1 hour"},
      // Unmoved: infinite, read as the hour.
      {1, 1, 0.3f, 0.3f, RemainingCase::Hour, 0, std::numeric_limits<float>::infinity(), "about 1 hour"},
      // The interval's nominal length counts, however late the frame.
      {1, 2.5f, 0, 0.5f, RemainingCase::Seconds, 1, 1, "about 1 seconds"},
      {2, 2, 0, 0.5f, RemainingCase::Seconds, 2, 2, "about 2 seconds"},
      // 59.x seconds is still the seconds case; exactly one hour is 60 minutes.
      {1, 1, 0, 1.0f / 61, RemainingCase::Minutes, 1, 1, "about 1 minutes"},
      {3600, 3600, 0, 0.5f, RemainingCase::Minutes, 60, 60, "about 60 minutes"},
      // Finished without moving since the last estimate: nothing left.
      {1, 1, 1, 1, RemainingCase::Seconds, 0, 0, "about 0 seconds"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The call writes its results back into these three variables. The -1 is a value no row
    // expects, so a remainti left unwritten would show.
    float deltati = c.deltati, cur = c.previous, remainti = -1;
    auto r = DownloadRules::EstimateRemainingTime(c.p, c.u, {deltati, cur, remainti});
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.n, c.n);
    EXPECT_EQ(DownloadRules::RemainingTimeText(r), c.text);
    // The gathered time goes back to zero instead of being reduced by u: in the row with 2.5
    // gathered and an interval of 1, the extra 1.5 is dropped.
    EXPECT_EQ(deltati, 0);
    EXPECT_EQ(cur, c.p);
    // The difference of two infinities is NaN, so a tolerance cannot judge the unmoved row.
    if (std::isinf(c.remainti))
      EXPECT_TRUE(std::isinf(remainti));
    else
      EXPECT_NEAR(remainti, c.remainti, 0.01f);
  }
}

// 0.99 gathered against an interval of 1 is too early. The progress must stay at 0.1, because the
// next due estimate measures its rate from there, and the last remaining time stays readable.
TEST(RemainingTime, NotDueBeforeTheIntervalLeavesTheStateAlone) {
  float deltati = 0.99f, cur = 0.1f, remainti = 7;
  auto r = DownloadRules::EstimateRemainingTime(0.5f, 1, {deltati, cur, remainti});
  EXPECT_EQ(r.kind, RemainingCase::NotDue);
  EXPECT_EQ(DownloadRules::RemainingTimeText(r), "");
  EXPECT_EQ(deltati, 0.99f);
  EXPECT_EQ(cur, 0.1f);
  EXPECT_EQ(remainti, 7);
}

class CleanUpTest : public DeliveryFixture {
 protected:
  // A record and its (empty) folder in the package cache.
  std::string Record(int index, const std::string& folderName) {
    // The folder has to exist on disk: a record whose folder is gone is skipped by the clean-up
    // and would be kept.
    auto path = Folder(cache / folderName);
    store().SetString(DownloadRules::RecordKey(index), path);
    return path;
  }
};

// The range includes both ends, hence 1501 removals. Record 1501 matches the filter and has a
// folder, so nothing but the upper bound protects it.
TEST_F(CleanUpTest, RemovesEveryMatchingRecordFromZeroTo1500AndNeverLooksFurther) {
  for (int i = 0; i <= 1501; ++i) Record(i, "catalogviewer_assets_all_" + std::to_string(i));
  EXPECT_EQ(DownloadRules::CleanUpOutdatedPackages("catalogviewer"), 1501);
  for (int i = 0; i <= 1500; ++i) {
    // ASSERT ends the test at the first leftover instead of reporting up to 1501 of them.
    ASSERT_FALSE(store().HasKey("bundlekey" + std::to_string(i))) << i;
    ASSERT_FALSE(fs::exists(cache / ("catalogviewer_assets_all_" + std::to_string(i)))) << i;
  }
  EXPECT_EQ(assets->clearedVersions.size(), 1501u);
  EXPECT_EQ(assets->clearedVersions.front(), "catalogviewer_assets_all_0");
  EXPECT_TRUE(store().HasKey("bundlekey1501"));
  EXPECT_TRUE(fs::exists(cache / "catalogviewer_assets_all_1501"));
}

TEST_F(CleanUpTest, LeavesRecordsThatDoNotMatchOrPointNowhere) {
  auto other = Record(0, "content01_assets_all_aa");
  // A longer name that begins with the filter belongs to another package.
  auto longer = Record(1, "catalogviewerextra_assets_all_bb");
  // Built without Folder(), so the name matches but nothing exists at that path.
  store().SetString("bundlekey2", (cache / "catalogviewer_assets_all_gone").string());
  auto match = Record(3, "catalogviewer_assets_all_cc");
  // Both the filter and the folder's name are compared in lower case.
  auto upper = Record(4, "CatalogViewer_assets_all_dd");
  EXPECT_EQ(DownloadRules::CleanUpOutdatedPackages("CatalogViewer"), 2);
  EXPECT_EQ(store().GetString("bundlekey0"), other);
  EXPECT_EQ(store().GetString("bundlekey1"), longer);
  EXPECT_TRUE(store().HasKey("bundlekey2"));
  EXPECT_FALSE(store().HasKey("bundlekey3"));
  EXPECT_FALSE(store().HasKey("bundlekey4"));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(longer));
  EXPECT_FALSE(fs::exists(match));
  EXPECT_FALSE(fs::exists(upper));
  // Lower case is for comparing only. The cache is asked to clear the name as it is spelled on
  // disk, since a lowered one would miss the folder on a case-sensitive file system.
  EXPECT_EQ(assets->clearedVersions,
            (std::vector<std::string>{"catalogviewer_assets_all_cc", "CatalogViewer_assets_all_dd"}));
}

TEST_F(CleanUpTest, NeverTouchesFoldersOutsideThePackageCache) {
  // The location's own name matches the filter, so only the containment test stands in the way.
  cache = Folder(root / "catalogviewer_assets_all_cache");
  // The fixture's constructor has already registered its own cache folder, so the new location
  // must replace it here.
  assets->cachePaths = {cache.string()};
  auto outside = Folder(root / "elsewhere" / "catalogviewer_assets_all_dd");
  PutFile(fs::path(outside) / "keep.txt");
  // The record made from this link lies inside the cache as text, but resolves to the folder under
  // "elsewhere". A test that compares path prefixes alone would let it pass.
  fs::create_directory_symlink(root / "elsewhere", cache / "catalogviewer_assets_all_link");
  const std::string records[] = {
      outside,
      Folder(root / "catalogviewer_assets_all_empty"),
      (cache / ".." / "elsewhere" / "catalogviewer_assets_all_dd").string(),
      (cache / "catalogviewer_assets_all_link").string(),  // inside by name, outside once resolved
      cache.string(),                           // the location itself
      cache.string() + "/",
  };
  for (int i = 0; i < 6; ++i) store().SetString(DownloadRules::RecordKey(i), records[i]);

  EXPECT_EQ(DownloadRules::CleanUpOutdatedPackages("catalogviewer"), 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(store().GetString(DownloadRules::RecordKey(i)), records[i]);
    EXPECT_TRUE(fs::exists(records[i])) << records[i];
    // Each refusal must be reported with its record's key, which also proves that the record was
    // reached and turned down, not overlooked.
    EXPECT_TRUE(DebugMentions("bundlekey" + std::to_string(i) + " is outside the package cache")) << i;
  }
  EXPECT_TRUE(fs::exists(fs::path(outside) / "keep.txt"));
  // Containment has to be decided before anything is cleared by name, because clearing uses the
  // folder's name alone and would act on a package of that name in the cache.
  EXPECT_TRUE(assets->clearedVersions.empty());
}

TEST_F(CleanUpTest, AFolderThatStillHoldsFilesKeepsItsRecordAndATrailingSeparatorNamesNoPackage) {
  // Cleared by name, the folder goes with its versions.
  Record(0, "catalogviewer_assets_all_ee");
  // A trailing separator: nothing to clear by name, the empty folder itself goes.
  auto trailing = Folder(cache / "catalogviewer_assets_all_ff");
  store().SetString("bundlekey1", trailing + "/");
  // A trailing separator on a folder with files: it stays, and so does its record.
  auto full = Folder(cache / "catalogviewer_assets_all_gg");
  PutFile(fs::path(full) / "data");
  store().SetString("bundlekey2", full + "/");

  // Records 0 and 1 count, record 2 does not: its folder holds a file, and dropping the record
  // would leave data that no record points to.
  EXPECT_EQ(DownloadRules::CleanUpOutdatedPackages("catalogviewer"), 2);
  EXPECT_FALSE(store().HasKey("bundlekey0"));
  EXPECT_FALSE(store().HasKey("bundlekey1"));
  EXPECT_FALSE(fs::exists(trailing));
  EXPECT_TRUE(store().HasKey("bundlekey2"));
  EXPECT_TRUE(fs::exists(fs::path(full) / "data"));
  // The fake notes every name it is handed, even an empty one, so this also shows that the paths
  // ending in a separator caused no call.
  EXPECT_EQ(assets->clearedVersions, std::vector<std::string>{"catalogviewer_assets_all_ee"});
}

// The filter must cover a whole package name at the start of the last path component: "content_a"
// accepts "content_a" and "content_a_assets_all_1f" but refuses "content_ab_assets_all_2e". A
// trailing separator is ignored here, although the clean-up then has no name to clear.
TEST(FolderNameRule, TheFoldersOwnNameInLowerCaseNeverAPartOfThePath) {
  struct Case {
    const char* path;
    const char* name;
    bool matches;
  } cases[] = {
      {"/data/packages/content_a_assets_all_1f", "content_a", true},
      {"/data/packages/content_ab_assets_all_2e", "content_a", false},  // a prefix of another package
      {"/data/packages/content_ab_assets_all_2e", "content_ab", true},
      {"/data/packages/Content_A_assets_all_1f", "CONTENT_A", true},
      {"/data/packages/content_a", "content_a", true},
      {"/data/packages/content_a_assets_all_1f/", "content_a", true},  // a trailing separator
      {"/data/content_a/packages/other_assets_all_3d", "content_a", false},  // only in the path
      {"/data/packages/my_content_a_assets_all_1f", "content_a", false},
      {"/data/packages/content_a_assets_all_1f", "", false},  // an empty name matches nothing
      {"", "", false},
  };
  for (auto& c : cases) EXPECT_EQ(DownloadRules::FolderNameMatches(c.path, c.name), c.matches) << c.path << " / " << c.name;
}

TEST_F(CleanUpTest, StorageSpaceIsTheDiskSpaceQueryInMegabytes) {
  engine::DiskSpace::SetOverride(251);
  EXPECT_EQ(StorageSpaceChecker::Getspacesize(), 251);
  // The low 32 bits of 2^40 are all zero, so plain narrowing would report 0 MB free. The result
  // must stop at the largest int32 instead.
  engine::DiskSpace::SetOverride(int64_t{1} << 40);
  EXPECT_EQ(StorageSpaceChecker::Getspacesize(), std::numeric_limits<int32_t>::max());
}

}  // namespace
}  // namespace delivery_test
