// The decoding kind against the video player's contract: frame count and rate, the frame asked
// for after playing on, seeking back and forth, and the end; a file that is no video.
#include "platform/window/video_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tests/platform/window/window_fixture.h"

namespace {

using engine::window::VideoDecoder;
using namespace std::chrono_literals;

class VideoDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::filesystem::temp_directory_path() / ("ward360-decoder-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    // Frame n is grey level 16 + 12 n all over: the picture says which frame it is.
    ASSERT_TRUE(window_test::MakeClip(dir_ / "count.mp4", "nullsrc=s=64x32:r=30:d=0.6,format=gray,geq=lum='16+12*N'",
                                      "-r 30"));
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
  static int Level(const engine::window::VideoFrame& f) { return f.planes[0][16 * f.strides[0] + 32]; }
  // The grey levels went from full range to the video's limited range.
  static int FrameOfLevel(int level) {
    return static_cast<int>(std::lround(((level - 16) * 255.0 / 219.0 - 16) / 12));
  }
  static std::filesystem::path dir_;
};
std::filesystem::path VideoDecoderTest::dir_;

TEST_F(VideoDecoderTest, ReportsTheClipAndGivesTheFrameAskedForInAnyOrder) {
  VideoDecoder d((dir_ / "count.mp4").string(), 2);
  EXPECT_EQ(d.info().frameCount, 18);
  EXPECT_DOUBLE_EQ(d.info().frameRate, 30);
  EXPECT_EQ(d.info().width, 64);
  EXPECT_EQ(d.info().height, 32);
  EXPECT_FALSE(d.info().hasAudio);
  // Playing on, jumping ahead, seeking back (before the first decoded), and again forward.
  for (int want : {0, 1, 2, 7, 3, 0, 12, 17}) {
    auto f = d.Acquire(want, 5s);
    ASSERT_TRUE(f) << want;
    EXPECT_EQ(f->index, want);
    EXPECT_EQ(FrameOfLevel(Level(*f)), want) << "level " << Level(*f);
  }
  // Past the end the last frame stays shown, as a player that ended keeps it.
  auto last = d.Acquire(40, 5s);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->index, 17);
  // And after the end a rewind starts again.
  auto first = d.Acquire(0, 5s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->index, 0);
  EXPECT_EQ(d.error(), "");
}

TEST_F(VideoDecoderTest, AFileThatIsNoVideoIsRefusedWithItsName) {
  std::ofstream(dir_ / "broken.mp4") << "not a video at all";
  for (std::string path : {(dir_ / "broken.mp4").string(), (dir_ / "missing.mp4").string()}) {
    try {
      VideoDecoder d(path);
      ADD_FAILURE() << path << " opened";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path + ": cannot decode the video"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
