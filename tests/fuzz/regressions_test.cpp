// Every input that ever made a reader fail, kept in fuzz/regressions/<reader>/, read again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/readers.h"

namespace ward360::fuzz {
namespace {

namespace fs = std::filesystem;

// Feeds each kept input, as raw bytes, to the reader its folder is named after; an empty answer
// means the input was handled as it must be, and other text is the complaint.
TEST(FuzzRegressionsTest, EveryKeptInputIsReadAsItMustBe) {
  fs::path dir = fs::path(WARD360_SOURCE_DIR) / "fuzz" / "regressions";
  int inputs = 0;
  for (auto& folder : fs::directory_iterator(dir)) {
    const Reader* reader = FindReader(folder.path().filename().string());
    // Fatal, because the inner loop calls through this pointer.
    ASSERT_NE(reader, nullptr) << folder.path() << " names no reader";
    for (auto& file : fs::directory_iterator(folder.path())) {
      std::ifstream in(file.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      EXPECT_EQ(reader->read(bytes.str()), "") << file.path();
      ++inputs;
    }
  }
  // Empty folders would otherwise pass unnoticed.
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace ward360::fuzz
