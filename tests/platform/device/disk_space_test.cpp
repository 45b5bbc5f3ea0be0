/*
 * Checks the free space figure, both when an override replaces it and when it is asked of the real
 * file system for a folder that may not exist.
 */
#include "platform/disk_space.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine.h"

using namespace engine;

namespace {

class DiskSpaceTest : public ::testing::Test {
 protected:
  // The override and the data folder are set through static calls and would outlast the test, so
  // both are put back even when an assertion fails.
  ~DiskSpaceTest() override {
    DiskSpace::SetOverride(std::nullopt);
    DiskSpace::SetDataFolder(".");
  }
};

TEST_F(DiskSpaceTest, TheOverrideAnswersInsteadOfTheFileSystem) {
  DiskSpace::SetOverride(250);
  EXPECT_EQ(DiskSpace::FreeMegabytes(), 250);
  // Zero is a real override, a full disk, and only nullopt removes it.
  DiskSpace::SetOverride(0);
  EXPECT_EQ(DiskSpace::FreeMegabytes(), 0);
  DiskSpace::SetOverride(std::nullopt);
  EXPECT_FALSE(DiskSpace::overrideMegabytes());
}

TEST_F(DiskSpaceTest, AFolderNotMadeYetIsAskedThroughItsNearestParent) {
  auto tmp = std::filesystem::temp_directory_path();
  std::string error;
  auto here = DiskSpace::QueryFreeMegabytes(tmp.string(), error);
  ASSERT_TRUE(here) << error;
  EXPECT_GT(*here, 0);
  auto deeper = DiskSpace::QueryFreeMegabytes((tmp / "ward360-not-made" / "data").string(), error);
  ASSERT_TRUE(deeper) << error;
  // Other processes may write between the two queries, so the figures may differ by up to 64
  // megabytes.
  EXPECT_NEAR(static_cast<double>(*deeper), static_cast<double>(*here), 64);  // the same file system
  DiskSpace::SetDataFolder((tmp / "ward360-not-made").string());
  EXPECT_GT(DiskSpace::FreeMegabytes(), 0);
}

}  // namespace
