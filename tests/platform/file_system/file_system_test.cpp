// The file system kind: directory test, listing of sub-folders, non-recursive delete.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/local_store/temp_dir.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// A link to a directory counts as a directory, while a file, a missing path and an empty path all
// give false without throwing.
TEST(FileSystemTest, DirectoryExistsOnlyForDirectories) {
  testutil::TempDir dir;
  fs::create_directories(dir.path() / "a");
  testutil::WriteFile(dir / "file", "x");
  fs::create_directory_symlink(dir.path() / "a", dir.path() / "link");
  EXPECT_TRUE(FileSystem::DirectoryExists(dir / "a"));
  EXPECT_TRUE(FileSystem::DirectoryExists(dir / "link"));
  EXPECT_FALSE(FileSystem::DirectoryExists(dir / "file"));
  EXPECT_FALSE(FileSystem::DirectoryExists(dir / "missing"));
  EXPECT_FALSE(FileSystem::DirectoryExists(""));
}

TEST(FileSystemTest, GetDirectoriesListsFullPathsOfDirectSubFoldersSorted) {
  testutil::TempDir dir;
  // Created out of order, since the order a file system lists entries in is not fixed and the
  // result must be sorted. Of c/deeper only c may appear.
  for (auto* d : {"b_assets_all_1", "a_assets_all_2", "c/deeper"}) fs::create_directories(dir.path() / "packages" / d);
  testutil::WriteFile(dir / "packages/not-a-folder.bundle", "x");
  std::string base = dir / "packages";
  std::vector<std::string> want = {base + "/a_assets_all_2", base + "/b_assets_all_1", base + "/c"};
  EXPECT_EQ(FileSystem::GetDirectories(base), want);
  EXPECT_EQ(FileSystem::GetDirectories(base + "/"), want) << "no doubled separator";
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(FileSystem::GetDirectories(dir / "missing").empty());
}

// A folder with anything inside is refused and its content stays. A missing folder also returns
// false, so false alone does not tell the two apart.
TEST(FileSystemTest, DeleteDirectoryRemovesOnlyAnEmptyDirectory) {
  testutil::TempDir dir;
  fs::create_directories(dir.path() / "empty");
  fs::create_directories(dir.path() / "full/inner");
  EXPECT_TRUE(FileSystem::DeleteDirectory(dir / "empty"));
  EXPECT_FALSE(fs::exists(dir.path() / "empty"));
  EXPECT_FALSE(FileSystem::DeleteDirectory(dir / "full"));
  EXPECT_TRUE(fs::exists(dir.path() / "full/inner")) << "never recursive";
  EXPECT_FALSE(FileSystem::DeleteDirectory(dir / "missing"));
}

}  // namespace
