// ward360 run --window as a person starts it: the same script headless and in a window records
// the same trace, the screenshot step and --screenshot-at draw the splash where the scene puts
// its texts, and a missing display or a window option without --window is one clear message.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "platform/window/front_end.h"

#include "tests/platform/window/window_fixture.h"
#include "tests/support/exe_fixture.h"

namespace {

using engine::window::Picture;

class WindowRunTest : public window_test::XvfbExeFixture {
 protected:
  int Run(const std::string& args, bool withDisplay = true, const std::string& more = "") {
    std::string env = (withDisplay ? "env SDL_AUDIODRIVER=dummy DISPLAY=" + x_->display + " " : "env -u DISPLAY ") + more + " ";
    std::string cmd = env + "'" WARD360_EXE "' " + args + " > '" + (dir_ / "out.txt").string() + "' 2> '" +
                      (dir_ / "err.txt").string() + "'";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Dark pixels of a screenshot of the white splash, inside and outside the texts' rectangles
// (screen pixels of the main scene: centres 540,1080 and 540,920; 900 x 160 and 900 x 120).
void CountSplashInk(const Picture& p, int& title, int& subtitle, int& elsewhere) {
  title = subtitle = elsewhere = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (window_test::Near(p.At(x, y), 255, 255, 255, 30)) continue;
      float sx = (x + 0.5f) * 3, sy = (p.height - y - 0.5f) * 3;
      if (std::fabs(sx - 540) <= 450 && std::fabs(sy - 1080) <= 80) ++title;
      else if (std::fabs(sx - 540) <= 450 && std::fabs(sy - 920) <= 60) ++subtitle;
      else ++elsewhere;
    }
}

TEST_F(WindowRunTest, AScriptRecordsTheSameTraceInAWindowAndItsScreenshotShowsTheSplash) {
  Write("script.jsonl",
        "{\"setup\": {\"network\": \"none\", \"remote_config\": {\"android_version\": \"1.0\"}}}\n"
        "{\"wait\": 1}\n"
        "{\"screenshot\": \"" + P("splash.png") + "\"}\n"
        "{\"until\": {\"inactive\": \"/Canvas/Splash\"}, \"timeout\": 6}\n"
        "{\"wait\": 1}\n"
        "{\"quit\": true}\n");
  std::string common = "run --script '" + P("script.jsonl") + "' --speed max ";
  ASSERT_EQ(Run(common + "--headless --data '" + P("d1") + "' --trace '" + P("headless.jsonl") + "'"), 0) << Err();
  EXPECT_FALSE(std::filesystem::exists(P("splash.png"))) << "headless, nothing is drawn";
  ASSERT_EQ(Run(common + "--window --data '" + P("d2") + "' --trace '" + P("window.jsonl") + "'"), 0) << Err();
  // The embedded host's port is the one difference between two runs.
  auto events = [&](const std::string& file) {
    return std::regex_replace(Slurp(P(file)), std::regex("127\\.0\\.0\\.1:[0-9]+"), "127.0.0.1:PORT");
  };
  EXPECT_EQ(events("window.jsonl"), events("headless.jsonl"));

  Picture p;
  ASSERT_EQ(engine::window::ReadPng(P("splash.png"), p), "");
  ASSERT_EQ(p.width, 360);
  ASSERT_EQ(p.height, 640);
  int title, subtitle, elsewhere;
  CountSplashInk(p, title, subtitle, elsewhere);
  EXPECT_GT(title, 500);
  EXPECT_GT(subtitle, 100);
  EXPECT_EQ(elsewhere, 0);
}

TEST_F(WindowRunTest, ScreenshotAtASecondOfTheRun) {
  ASSERT_EQ(Run("run --window --speed max --max-seconds 1 --data '" + P("d") + "' --screenshot-at 0.5 '" +
                P("at.png") + "'"),
            0)
      << Err();
  Picture p;
  ASSERT_EQ(engine::window::ReadPng(P("at.png"), p), "");
  int title, subtitle, elsewhere;
  CountSplashInk(p, title, subtitle, elsewhere);
  EXPECT_GT(title, 500);
}

TEST_F(WindowRunTest, OneClearMessageWithoutADisplayOrAGraphicsDriverOrWithWindowOptionsAlone) {
  struct Case {
    std::string args;
    bool display;
    std::string message;
    std::string env = "";
  } cases[] = {
      {"run --window --max-seconds 1", false, "cannot open a window: no display"},
      {"run --headless --window --max-seconds 1", true, "--window and --headless: choose one"},
      {"run --headless --viewer --max-seconds 1", true, "--viewer and --screenshot-at need --window"},
      {"run --window --screenshot-at soon x.png --max-seconds 1", true, "--screenshot-at: expected seconds"},
      // A driver that offers less than OpenGL 3.3, and none that loads at all.
      {"run --window --max-seconds 1", true, "offers no OpenGL 3.3 core context", "MESA_GL_VERSION_OVERRIDE=3.0"},
      {"run --window --max-seconds 1", true, "offers no OpenGL 3.3 core context", "LIBGL_DRIVERS_PATH=/nonexistent"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Run(c.args + " --data '" + P("d") + "'", c.display, c.env), 2) << c.args << " " << c.env;
    EXPECT_NE(Err().find(c.message), std::string::npos) << c.args << " " << c.env << ": " << Err();
  }
  // A command whose window module is not beside it still plays headless, and says so for a window.
  std::filesystem::create_directories(dir_ / "alone");
  std::filesystem::copy_file(WARD360_EXE, dir_ / "alone/ward360");
  std::string alone = "env DISPLAY=" + x_->display + " '" + P("alone/ward360") + "' run ";
  std::string toErr = " --data '" + P("d3") + "' --max-seconds 1 2> '" + P("err.txt") + "'";
  EXPECT_EQ(WEXITSTATUS(std::system((alone + "--window" + toErr).c_str())), 2);
  EXPECT_NE(Err().find("the window front end could not be loaded"), std::string::npos) << Err();
  EXPECT_EQ(WEXITSTATUS(std::system((alone + "--headless" + toErr).c_str())), 0) << Err();
  ASSERT_EQ(Run("run --help", false), 0);
  std::string help = Slurp(dir_ / "out.txt");
  for (const char* key : {"--window", "--screenshot-at", "F1", "arrow keys", "landscape left"})
    EXPECT_NE(help.find(key), std::string::npos) << key;
}

// The README's window examples are these files, shown whole, and they do what it says.
TEST_F(WindowRunTest, TheReadmesWindowExamplesRunAsShown) {
  const std::filesystem::path src = WARD360_SOURCE_DIR;
  std::string readme = Slurp(src / "README.md");
  std::string script = Slurp(src / "tests/readme/window-screens.jsonl");
  ASSERT_FALSE(script.empty());
  EXPECT_NE(readme.find("```jsonl\n" + script + "```"), std::string::npos) << "README shows window-screens.jsonl whole";
  EXPECT_NE(readme.find("tests/readme/window-screens.sh pictures "), std::string::npos);
  std::istringstream keys(engine::window::WindowFrontEnd::KeyHelp());
  std::string line;
  std::getline(keys, line);  // the heading
  while (std::getline(keys, line)) EXPECT_NE(readme.find("\n" + line.substr(2) + "\n"), std::string::npos) << line;

  std::string build = std::filesystem::path(WARD360_EXE).parent_path().string();
  std::string cmd = "'" + (src / "tests/readme/window-screens.sh").string() + "' '" + P("pictures") + "' '" + build +
                    "' > '" + P("out.txt") + "' 2> '" + P("err.txt") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << Err();
  Picture p;
  ASSERT_EQ(engine::window::ReadPng(P("pictures/splash.png"), p), "");
  int title, subtitle, elsewhere;
  CountSplashInk(p, title, subtitle, elsewhere);
  EXPECT_GT(title, 500);
  EXPECT_EQ(elsewhere, 0);
  // Turned, the landscape twin: its title's rectangle around 960,660 of 1920 x 1080.
  ASSERT_EQ(engine::window::ReadPng(P("pictures/splash-landscape.png"), p), "");
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 360);
  int inTitle = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      float sx = (x + 0.5f) * 3, sy = (p.height - y - 0.5f) * 3;
      if (!window_test::Near(p.At(x, y), 255, 255, 255, 30) && std::fabs(sx - 960) <= 450 && std::fabs(sy - 660) <= 80)
        ++inTitle;
    }
  EXPECT_GT(inTitle, 500);
}

// `make window` is play.sh on the packed demo with the local cloud stack: here for two seconds,
// on this test's display.
TEST_F(WindowRunTest, MakeWindowPlaysThePackedDemoInAWindow) {
  const std::filesystem::path src = WARD360_SOURCE_DIR;
  EXPECT_NE(Slurp(src / "README.md").find("```sh\nmake window\n```"), std::string::npos);
  EXPECT_NE(Slurp(src / "Makefile")
                .find("content/demo/with-cloud-stack.sh content/demo/window/play.sh $(BUILD) $(DEMO_CONTENT) 3600 @SETTINGS@"),
            std::string::npos);
  const std::filesystem::path content = WARD360_DEMO_CONTENT;
  std::string build = std::filesystem::path(WARD360_EXE).parent_path().string();
  std::string cmd = "env SDL_AUDIODRIVER=dummy DISPLAY=" + x_->display + " '" +
                    (src / "content/demo/with-cloud-stack.sh").string() + "' '" +
                    (src / "content/demo/window/play.sh").string() + "' '" + build + "' '" + content.string() +
                    "' 2 @SETTINGS@ > '" + P("out.txt") + "' 2> '" + P("err.txt") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << Err();
  EXPECT_NE(Slurp(P("out.txt")).find("scene opened Main"), std::string::npos);
}

// A content of the demo played in a window: its first segment's clip (colour bars, the green
// one straight ahead) with its first caption line over it.
TEST_F(WindowRunTest, AContentPlaysItsFirstSegmentWithItsCaptionOverTheVideo) {
  Write("play.jsonl",
        "{\"setup\": {\"device\": \"landscape-left\", \"network\": \"lan\", \"system_language\": \"English\", "
        "\"store\": {\"deviceLang\": 0, \"SAVEDLANGUAGE\": \"English\", \"IS_SUBTITLE_ON\": 1, \"isVRPlatform\": 0}}}\n"
        "{\"until\": {\"text\": \"/Canvas/WhiteSub\", \"contains\": \"Scene 1\"}, \"timeout\": 30}\n"
        "{\"wait\": 0.5}\n"
        "{\"screenshot\": \"" + P("caption.png") + "\"}\n"
        "{\"quit\": true}\n");
  ASSERT_EQ(Run("run --window --speed max --open-scene WardRound --script '" + P("play.jsonl") + "' --data '" + P("d") +
                "' --content '" WARD360_DEMO_CONTENT "'"),
            0)
      << Err();
  EXPECT_NE(Slurp(P("out.txt")).find("video /Videos/V1 play"), std::string::npos);
  Picture p;
  ASSERT_EQ(engine::window::ReadPng(P("caption.png"), p), "");
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 360);
  EXPECT_TRUE(window_test::Near(p.At(320, 120), 0, 192, 0, 50)) << std::hex << p.At(320, 120);
  // The caption's band on the curved canvas in front: 400 of the layout's 1920 units below its
  // centre, 90 high, seen through the flat camera's field of view (window rows 240 to 258); its
  // letters are white over the video.
  auto ink = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < p.width; ++x) n += window_test::Near(p.At(x, y), 255, 255, 255, 40);
    return n;
  };
  EXPECT_GT(ink(240, 258), 30) << "the caption's letters, smaller than on the portrait screen";
  EXPECT_EQ(ink(60, 235), 0) << "the video alone above it";
}

}  // namespace

namespace {

// Bright pixels (the catalog's white cards) of a picture's columns x0 to x1 (and rows y0 to
// y1): how many and their mean column, from x0.
struct Bright {
  int count = 0;
  float meanX = 0;
};
Bright BrightIn(const Picture& p, int x0, int x1, int y0 = 0, int y1 = -1) {
  Bright b;
  double sum = 0;
  for (int y = y0; y < (y1 < 0 ? p.height : y1); ++y)
    for (int x = x0; x < x1; ++x)
      if (window_test::Near(p.At(x, y), 255, 255, 255, 40)) {
        ++b.count;
        sum += x - x0;
      }
  if (b.count > 0) b.meanX = static_cast<float>(sum / b.count);
  return b;
}

// The demo's catalog viewer: the whole portrait layout in the flat view; in landscape the
// lead-in's prompt over a dimmed catalog; then VR, where each eye sees the catalog from its own
// place (the left eye sees it further right) with no prompt over it, and turning the head to
// the right moves it to the left in both.
TEST_F(WindowRunTest, TheCatalogFitsThePortraitViewAndInVRTheEyesSeeItInStereoFollowingTheHead) {
  Write("catalog.jsonl",
        "{\"setup\": {\"device\": \"portrait\", \"network\": \"lan\", \"system_language\": \"English\", "
        "\"store\": {\"deviceLang\": 0, \"SAVEDLANGUAGE\": \"English\", \"isVRPlatform\": 0, \"Tip_Visit_Num\": 5}}}\n"
        "{\"until\": {\"scene\": \"CatalogViewer\"}, \"timeout\": 30}\n"
        "{\"wait\": 1}\n"
        "{\"screenshot\": \"" + P("portrait.png") + "\"}\n"
        "{\"device\": \"landscape-left\"}\n"
        "{\"wait\": 1}\n"
        "{\"screenshot\": \"" + P("leadin.png") + "\"}\n"
        "{\"wait\": 3}\n"
        "{\"screenshot\": \"" + P("vr.png") + "\"}\n"
        "{\"look\": {\"yaw\": 20, \"pitch\": 0, \"roll\": 0}}\n"
        "{\"wait\": 0.2}\n"
        "{\"screenshot\": \"" + P("turned.png") + "\"}\n"
        "{\"quit\": true}\n");
  ASSERT_EQ(Run("run --window --speed max --open-scene CatalogViewer --script '" + P("catalog.jsonl") + "' --data '" +
                P("d") + "' --content '" WARD360_DEMO_CONTENT "'"),
            0)
      << Err();
  Picture portrait, leadin, vr, turned;
  for (auto [file, pic] : {std::pair{"portrait.png", &portrait}, {"leadin.png", &leadin}, {"vr.png", &vr},
                           {"turned.png", &turned}})
    ASSERT_EQ(engine::window::ReadPng(P(file), *pic), "") << file;
  ASSERT_EQ(portrait.width, 360);
  ASSERT_EQ(vr.width, 640);

  // Nothing runs off the portrait view; its top buttons and its scene buttons are in it.
  int edge = 0, topButtons = 0, sceneButtons = 0;
  for (int y = 0; y < portrait.height; ++y)
    for (int x = 0; x < portrait.width; ++x) {
      uint32_t c = portrait.At(x, y);
      if ((x < 2 || y < 2 || x >= portrait.width - 2 || y >= portrait.height - 2) && c != 0) ++edge;
      if (y < 80 && window_test::Near(c, 199, 219, 247, 30)) ++topButtons;
      if (y > 430 && window_test::Near(c, 102, 102, 102, 20)) ++sceneButtons;
    }
  EXPECT_EQ(edge, 0);
  EXPECT_GT(topButtons, 400) << "Quit and Settings";
  EXPECT_GT(sceneButtons, 400);

  // The prompt's words and icon, in the middle rows, over the catalog dimmed.
  EXPECT_GT(BrightIn(leadin, 0, 640, 120, 245).count, 2000);
  EXPECT_EQ(BrightIn(leadin, 0, 640, 0, 120).count + BrightIn(leadin, 0, 640, 245).count, 0);
  EXPECT_TRUE(window_test::Near(leadin.At(320, 210), 245, 245, 245, 20)) << "its viewer icon " << std::hex
                                                                         << leadin.At(320, 210);

  Bright left = BrightIn(vr, 0, 320), right = BrightIn(vr, 320, 640);
  EXPECT_GT(left.count, 2000) << "no prompt over the VR view";
  EXPECT_GT(right.count, 2000);
  EXPECT_GT(left.meanX - right.meanX, 5) << "stereo";
  Bright leftTurned = BrightIn(turned, 0, 320), rightTurned = BrightIn(turned, 320, 640);
  EXPECT_LT(leftTurned.meanX, left.meanX - 40);
  EXPECT_LT(rightTurned.meanX, right.meanX - 40);
}

// The ward round in VR (opened as after the catalog viewer): its quiz panel, on a curved canvas in
// front, is seen by each eye from its own place and stays where it is in the world as the head
// turns; in the flat portrait view the same panel lies whole inside the screen.
TEST_F(WindowRunTest, TheWardRoundsQuizIsSeenInStereoInVRFollowingTheHeadAndWholeInThePortraitView) {
  auto script = [&](const char* device, int vr, const std::string& shots) {
    return std::string("{\"setup\": {\"device\": \"") + device +
           "\", \"network\": \"lan\", \"system_language\": \"English\", \"store\": {\"deviceLang\": 0, "
           "\"SAVEDLANGUAGE\": \"English\", \"IS_SUBTITLE_ON\": 0, \"isVRPlatform\": " + std::to_string(vr) +
           "}}}\n"
           "{\"until\": {\"active\": \"/Canvas/Quiz1\"}, \"timeout\": 60}\n"
           "{\"until\": {\"prop\": \"/Canvas/Quiz1/Answers/A0\", \"name\": \"alpha\", \"equals\": 1}, "
           "\"timeout\": 10}\n" + shots + "{\"quit\": true}\n";
  };
  Write("vr.jsonl", script("landscape-left", 1,
                           "{\"screenshot\": \"" + P("vr.png") + "\"}\n"
                           "{\"look\": {\"yaw\": 20, \"pitch\": 0, \"roll\": 0}}\n"
                           "{\"wait\": 0.2}\n"
                           "{\"screenshot\": \"" + P("turned.png") + "\"}\n"));
  Write("flat.jsonl", script("portrait", 0, "{\"screenshot\": \"" + P("portrait.png") + "\"}\n"));
  for (const char* s : {"vr.jsonl", "flat.jsonl"})
    ASSERT_EQ(Run(std::string("run --window --speed max --open-scene WardRound --script '") + P(s) + "' --data '" +
                  P(std::string("d-") + s) + "' --content '" WARD360_DEMO_CONTENT "'"),
              0)
        << s << Err();
  Picture vr, turned, portrait;
  for (auto [file, pic] : {std::pair{"vr.png", &vr}, {"turned.png", &turned}, {"portrait.png", &portrait}})
    ASSERT_EQ(engine::window::ReadPng(P(file), *pic), "") << file;
  ASSERT_EQ(vr.width, 640);
  ASSERT_EQ(portrait.width, 360);

  // The answers' white rows.
  Bright left = BrightIn(vr, 0, 320), right = BrightIn(vr, 320, 640);
  EXPECT_GT(left.count, 1500);
  EXPECT_GT(right.count, 1500);
  EXPECT_GT(left.meanX - right.meanX, 5) << "stereo";
  Bright leftTurned = BrightIn(turned, 0, 320), rightTurned = BrightIn(turned, 320, 640);
  EXPECT_LT(leftTurned.meanX, left.meanX - 40);
  EXPECT_LT(rightTurned.meanX, right.meanX - 40);

  Bright flat = BrightIn(portrait, 0, 360);
  EXPECT_GT(flat.count, 3000);
  EXPECT_EQ(BrightIn(portrait, 0, 4).count + BrightIn(portrait, 356, 360).count, 0) << "cut by the screen's sides";
}

}  // namespace
