// Reading packages and catalogs from outside: every malformed file is refused with a message,
// and names that could leave the cache never pass.
#include "platform/asset_delivery/package_format.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/asset_delivery/package_cache.h"
#include "platform/engine/registry.h"
#include "tests/platform/local_store/temp_dir.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Feeds hand-written catalogs, package bytes and cache folders to the readers and to the cache,
// and checks both what they refuse and what they accept. The builders turn JSON fragments into
// whole catalogs or packages, so that a case can be wrong in one spot while the rest holds. A
// refusal must come as a thrown Error whose text contains a given piece. The cache tests use real
// files in a temporary folder and go from one state to the next, so their steps depend on their
// order.
const std::string kSha(64, 'a');

// Joins the fragments as raw text, with no parsing or escaping, so that a caller can pass a
// repeated key or a number out of range just as a file would hold it.
std::string CatalogWith(const std::string& packages, const std::string& keys, const std::string& deps = "{}") {
  return R"({"format": 1, "name": "c", "keys": )" + keys + R"(, "packages": )" + packages + R"(, "dependencies": )" +
         deps + "}";
}

// n packages of the largest size a package may have.
std::string ManyLargestPackages(uint64_t n) {
  std::string packages, keys;
  for (uint64_t i = 0; i < n; ++i) {
    std::string name = "p_assets_all_" + std::to_string(i) + ".bundle";
    // The first entry opens the object and the later ones begin with a comma; the return adds the
    // closing marks. With n = 0 nothing would be opened, so n must be at least 1.
    packages += (i ? ", \"" : "{\"") + name + R"(": {"size": )" + std::to_string(kMaxPackageBytes) +
                R"(, "sha256": ")" + kSha + "\"}";
    keys += (i ? ", \"" : "[\"") + name + "\"";
  }
  return CatalogWith(packages + "}", keys + "]");
}

TEST(PackageFormatTest, CatalogsThatCannotBeTrustedAreRefused) {
  std::string good = R"({"main_assets_all_0123.bundle": {"size": 10, "sha256": ")" + kSha + R"("}})";
  struct Case {
    std::string text, message;
  };
  // The count given to ManyLargestPackages is the smallest whose sum passes the limit: with limits
  // of 100 and 30 it would be 100 / 30 + 1 = 4 packages, 120 in all, though each is within its own
  // limit.
  std::vector<Case> cases = {
      {"[]", "where: not a JSON object"},
      {R"({"format": 2, "keys": [], "packages": {}})", "unknown catalog format"},
      {CatalogWith(R"({"../../etc.bundle": {"size": 1, "sha256": ")" + kSha + R"("}})", R"(["../../etc.bundle"])"),
       "packages.../../etc.bundle: not a package file name"},
      {CatalogWith(R"({"a_assets_all_1.bundle": {"size": 1, "sha256": "ABC"}})", R"(["a_assets_all_1.bundle"])"),
       "sha256: must be 64 lower-case hex digits"},
      {CatalogWith(R"({"a_assets_all_1.bundle": {"size": -1, "sha256": ")" + kSha + R"("}})",
                   R"(["a_assets_all_1.bundle"])"),
       "size: must be a non-negative integer"},
      // Read as signed, this size was -2 and a download of "-2 bytes" was skipped.
      {CatalogWith(R"({"a_assets_all_1.bundle": {"size": 18446744073709551614, "sha256": ")" + kSha + R"("}})",
                   R"(["a_assets_all_1.bundle"])"),
       "size: 18446744073709551614 bytes is more than a package may hold"},
      {ManyLargestPackages(kMaxCatalogBytes / kMaxPackageBytes + 1),
       "size: the packages together hold more than a catalog may"},
      {std::string(300, '[') + std::string(300, ']'), "where: nested deeper than 200 levels at line 1, column 201"},
      {CatalogWith(good, R"(["main"])"), "packages.main_assets_all_0123.bundle: not among the keys"},
      {CatalogWith(good, R"(["main_assets_all_0123.bundle", "main", "main"])"), "keys: \"main\" twice"},
      {CatalogWith(good, R"(["main_assets_all_0123.bundle", "main"])", R"({"main": ["other.bundle"]})"),
       "dependencies.main: \"other.bundle\" is not a package of the catalog"},
  };
  for (auto& c : cases) {
    try {
      ParseCatalog(c.text, "where");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Three keys for three outcomes: a package's own file name, a key with one dependency and a key
  // with none.
  auto cat = ParseCatalog(CatalogWith(good, R"(["main_assets_all_0123.bundle", "main", "lonely"])",
                                      R"({"main": ["main_assets_all_0123.bundle"]})"),
                          "where");
  std::vector<const CatalogPackage*> deps;
  // The same vector serves every call without being cleared here. The later sizes hold only if a
  // call replaces what the vector had: appending would give 2 after the second call.
  ASSERT_TRUE(cat.DependenciesOf("main", deps));
  EXPECT_EQ(deps.size(), 1u);
  ASSERT_TRUE(cat.DependenciesOf("main_assets_all_0123.bundle", deps));
  EXPECT_EQ(deps.size(), 1u) << "a package depends on itself";
  ASSERT_TRUE(cat.DependenciesOf("lonely", deps));
  EXPECT_TRUE(deps.empty());
  // An unknown key is told by the return value, since an empty list is also the right answer for
  // "lonely".
  EXPECT_FALSE(cat.DependenciesOf("unknown", deps));
}

TEST(PackageFormatTest, PackagesWithABrokenIndexAreRefused) {
  testutil::TempDir dir;
  PackageIndex index;
  index.group = "main";
  index.assets.push_back({"a", AssetType::Text, "a.txt", 0, 5});
  // The asset's bytes follow the header directly, and its offset counts from there, not from the
  // start of the file. That is why the range read below adds dataStart.
  std::string good = EncodePackageHeader(index) + "hello";
  std::string path = dir / "p.bundle";
  testutil::WriteFile(path, good);
  auto read = ReadPackageIndex(path);
  // Both entries point at the same five bytes, which do exist, so the repeated key is the only
  // thing wrong.
  PackageIndex twice = index;
  twice.assets.push_back({"a", AssetType::Text, "b.txt", 0, 5});
  ASSERT_NE(read.Find("a"), nullptr);
  EXPECT_EQ(ReadFileRange(path, read.dataStart + read.Find("a")->offset, 5), "hello");

  // A package of one asset of five bytes, its index entry given as written.
  auto one = [](const std::string& asset) {
    std::string text = R"({"group": "main", "assets": [{"key": "k", "offset": 0, "size": 5, )" + asset + "}]}";
    std::string bytes(kPackageMagic, sizeof kPackageMagic);
    // The length of the index as eight bytes, lowest first: 300 is 0x12c and is written as 2c 01
    // and six zeros.
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((text.size() >> (8 * i)) & 0xff));
    return bytes + text + "hello";
  };
  testutil::WriteFile(path, one(R"("type": "sprite", "width": 16384, "height": 1)"));
  EXPECT_EQ(ReadPackageIndex(path).assets.at(0).width, 16384) << "the largest side a sprite may have";
  // Frame fields that are valid by themselves, so that the case using them fails on the width
  // alone.
  const std::string video = R"("type": "video", "frameCount": 30, "frameRate": 30)";
  struct Case {
    std::string bytes, message;
  };
  // The large numbers sit beyond common integer types: 3000000000 does not fit a signed 32-bit
  // integer, and 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds. "hell"
  // is one byte short of the five that the entry claims.
  std::vector<Case> cases = {
      {"short", "not a package"},
      {one(R"("type": "sprite", "width": 3000000000, "height": 2)"), "assets[0]: \"width\" must be an integer from 0 to 16384"},
      {one(R"("type": "sprite", "width": 2, "height": -1)"), "assets[0]: \"height\" must be an integer from 0 to 16384"},
      {one(R"("type": "sprite", "width": 2.5, "height": 2)"), "assets[0]: \"width\" must be an integer"},
      {one(R"("type": "video", "frameCount": 9223372036854775808, "frameRate": 30)"), "assets[0]: \"frameCount\" must be"},
      {one(R"("type": "video", "frameCount": 30, "frameRate": 1e308)"), "assets[0]: \"frameRate\" must be"},
      {one(video + R"(, "width": 100000, "height": 2)"), "assets[0]: \"width\" must be"},
      {one(R"("type": "audio", "length": 1e300)"), "assets[0]: \"length\" must be a number from 0"},
      {"XXXXXXXX" + good.substr(8), "not a package"},
      {good.substr(0, 20), "the package index runs past the end of the file"},
      {EncodePackageHeader(index) + "hell", "assets[0]: the asset's bytes lie outside the package"},
      {EncodePackageHeader(twice) + "hello", "assets[1]: the key \"a\" is there twice"},
  };
  for (auto& c : cases) {
    testutil::WriteFile(path, c.bytes);
    try {
      ReadPackageIndex(path);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const Error& e) {
      // The path must stand right before the message, so that a reader of the error knows which
      // file was refused.
      EXPECT_NE(std::string(e.what()).find(path + ": " + c.message), std::string::npos) << e.what();
    }
  }
}

TEST(PackageCacheTest, OnlyTheVerifiedFileWithItsHashCountsAsCached) {
  testutil::TempDir dir;
  PackageCache cache(dir.path().string());
  // The size and hash describe "hello"; each file written below is judged against these two.
  CatalogPackage p{"main_assets_all_0123.bundle", 5, Sha256::Of("hello")};
  EXPECT_EQ(cache.VerifiedPath(p), dir / ("packages/main_assets_all_0123/" + p.sha256 + "/main_assets_all_0123.bundle"));
  fs::create_directories(cache.VersionFolder(p));
  EXPECT_FALSE(cache.IsCached(p)) << "a folder alone";
  // The partial file already has the right bytes, so it is its place that keeps it from counting.
  testutil::WriteFile(cache.PartialPath(p), "hello");
  EXPECT_FALSE(cache.IsCached(p)) << "a partial file";
  testutil::WriteFile(cache.VerifiedPath(p), "hell");
  EXPECT_FALSE(cache.IsCached(p)) << "the wrong size";
  // Five bytes like "hello", so a check of the size alone would let it pass; only the hash tells
  // them apart.
  testutil::WriteFile(cache.VerifiedPath(p), "jello");
  EXPECT_FALSE(cache.IsCached(p)) << "the right size with other bytes";
  testutil::WriteFile(cache.VerifiedPath(p), "hello");
  EXPECT_TRUE(cache.IsCached(p));
  // The test writes no marker itself, so this one comes from the cache's own calls.
  EXPECT_TRUE(fs::exists(cache.MarkerPath(p)));
}

TEST(PackageCacheTest, ClearAllCachedVersionsRemovesOneNameInsideTheCacheOnly) {
  testutil::TempDir dir;
  PackageCache cache((dir / "data"));
  fs::create_directories(dir.path() / "data/packages/cv_assets_all_1/aaa");
  fs::create_directories(dir.path() / "data/packages/cv_assets_all_1/bbb");
  fs::create_directories(dir.path() / "data/keep");
  fs::create_directories(dir.path() / "outside");
  // The link's name is a plain one inside the packages folder, while what it points to lies
  // outside the cache.
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "data/packages/link");
  // Joined to the packages folder, these would name the folder itself, its parent, a neighbour or
  // a single version. "../keep" would reach data/keep, which exists, so a wrong removal shows in
  // the checks below.
  for (auto* bad : {"", ".", "..", "../keep", "cv_assets_all_1/aaa", "..\\keep"})
    EXPECT_FALSE(cache.ClearAllCachedVersions(bad)) << bad;
  EXPECT_TRUE(fs::exists(dir.path() / "data/packages/cv_assets_all_1/aaa"));
  EXPECT_TRUE(fs::exists(dir.path() / "data/keep"));

  // One call takes the name's folder with both versions in it.
  EXPECT_TRUE(cache.ClearAllCachedVersions("cv_assets_all_1"));
  EXPECT_FALSE(fs::exists(dir.path() / "data/packages/cv_assets_all_1"));
  EXPECT_FALSE(cache.ClearAllCachedVersions("cv_assets_all_1")) << "nothing left to clear";
  EXPECT_TRUE(cache.ClearAllCachedVersions("link"));
  EXPECT_TRUE(fs::exists(dir.path() / "outside")) << "a link goes, never its target";
}

}  // namespace
