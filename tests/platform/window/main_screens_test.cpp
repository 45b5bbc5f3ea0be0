// Screens of the main scene as a person sees them in a window: each text's light pixels fall
// inside its own box (the panel's message band, the button under its label), and the buttons are
// drawn where their labels are, upright and turned.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/window/png_io.h"

#include "tests/platform/window/window_fixture.h"
#include "tests/support/exe_fixture.h"

namespace {

using engine::window::Picture;

// A box in screen pixels of the canvas (centre and size, y up), as the scene places it.
struct Box {
  float cx, cy, w, h;
  bool Holds(float x, float y) const { return std::fabs(x - cx) <= w / 2 && std::fabs(y - cy) <= h / 2; }
};

class MainScreensTest : public window_test::XvfbExeFixture {
 protected:
  // Plays the script's lines in a window; its screenshots land in the test's folder.
  void Play(const std::string& lines) {
    Write("s.jsonl", lines + "{\"quit\": true}\n");
    std::string cmd = "cd '" + dir_.string() + "' && env SDL_AUDIODRIVER=dummy DISPLAY=" + x_->display + " '" WARD360_EXE
                      "' run --window --speed max --script s.jsonl --data '" + P("d") + "' > out.txt 2> err.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << Err();
  }
  Picture Read(const std::string& file) {
    Picture p;
    EXPECT_EQ(engine::window::ReadPng(P(file), p), "") << file;
    return p;
  }
};

// Counts a picture's pixels that pass a test inside each box and outside all of them (the window
// shows the screen at a third of its size).
template <typename Test>
std::vector<int> Count(const Picture& p, Test test, const std::vector<Box>& boxes, int& outside) {
  std::vector<int> in(boxes.size());
  outside = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (!test(p.At(x, y))) continue;
      float sx = (static_cast<float>(x) + 0.5f) * 3, sy = (static_cast<float>(p.height - y) - 0.5f) * 3;
      bool found = false;
      for (size_t i = 0; i < boxes.size() && !found; ++i)
        if (boxes[i].Holds(sx, sy)) ++in[i], found = true;
      if (!found) ++outside;
    }
  return in;
}

// Letters drawn light: brighter in red than the black screen, the panel and the buttons ever are.
bool Light(uint32_t rgb) { return (rgb >> 16) > 140; }
bool ButtonBlue(uint32_t rgb) { return window_test::Near(rgb, 46, 133, 219, 20); }

TEST_F(MainScreensTest, PanelTextsAndButtonLabelsStayInTheirBoxesInBothOrientations) {
  // No network: the connection check fails and its panel offers another try, first upright,
  // then turned (the landscape twin shows).
  Play("{\"setup\": {\"store\": {\"APP_REGISTRO_DATE\": \"2024-01-01 09:00\"}, \"network\": \"none\", "
       "\"remote_config\": {\"android_version\": \"1.0\"}}}\n"
       "{\"until\": {\"active\": \"/Canvas/ICCfailed\"}, \"timeout\": 20}\n"
       "{\"wait\": 0.5}\n"
       "{\"screenshot\": \"port.png\"}\n"
       "{\"device\": \"landscape-left\"}\n"
       "{\"wait\": 0.5}\n"
       "{\"screenshot\": \"land.png\"}\n");
  struct Case {
    const char* file;
    int width, height;
    Box message, button;
  } cases[] = {
      {"port.png", 360, 640, {540, 1060, 900, 240}, {540, 660, 600, 140}},
      {"land.png", 640, 360, {960, 640, 1740, 240}, {960, 290, 600, 140}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file);
    Picture p = Read(c.file);
    ASSERT_EQ(p.width, c.width);
    ASSERT_EQ(p.height, c.height);
    int outside = 0;
    // Light letters: the message in its band, the label on its button, nothing elsewhere.
    auto light = Count(p, Light, {c.message, c.button}, outside);
    EXPECT_GT(light[0], 150);
    EXPECT_GT(light[1], 40);
    EXPECT_EQ(outside, 0);
    // The button's own colour fills most of its box and nothing outside it.
    auto blue = Count(p, ButtonBlue, {c.button}, outside);
    EXPECT_GT(blue[0], 0.6 * (c.button.w / 3) * (c.button.h / 3));
    EXPECT_EQ(outside, 0);
  }
}

TEST_F(MainScreensTest, TheUpdateAlertsMessageAndEachButtonLabelSitInTheirOwnBoxes) {
  // With a store page published, its button; without one, the words that send the user to the
  // device's store stand in its place. Boxes: the message, the store button or those words, the
  // retry button.
  struct Case {
    const char* name;
    const char* config;
    std::vector<Box> boxes;
    std::vector<Box> buttons;
  } cases[] = {
      {"store page",
       R"("android_version": "1.3", "android_appurl": "http://127.0.0.1:9/store")",
       {{540, 1160, 900, 200}, {540, 900, 600, 140}, {540, 700, 600, 140}},
       {{540, 900, 600, 140}, {540, 700, 600, 140}}},
      {"no store page",
       R"("android_version": "1.3")",
       {{540, 1160, 900, 200}, {540, 900, 900, 140}, {540, 700, 600, 140}},
       {{540, 700, 600, 140}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Play(std::string("{\"setup\": {\"app_version\": \"1.2\", \"store\": {\"APP_REGISTRO_DATE\": \"2026-01-05 10:00\"}, "
                     "\"remote_config\": {") +
         c.config +
         "}}}\n"
         "{\"until\": {\"active\": \"/Canvas/UpdateAlert\"}, \"timeout\": 10}\n"
         "{\"wait\": 0.5}\n"
         "{\"screenshot\": \"alert.png\"}\n");
    Picture p = Read("alert.png");
    int outside = 0;
    auto light = Count(p, Light, c.boxes, outside);
    for (int n : light) EXPECT_GT(n, 40);
    EXPECT_EQ(outside, 0);
    auto blue = Count(p, ButtonBlue, c.buttons, outside);
    EXPECT_EQ(outside, 0);
    for (int n : blue) EXPECT_GT(n, 0.6 * 200 * 46);
  }
}

}  // namespace
