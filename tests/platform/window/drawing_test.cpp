// What the window draws, read back from screenshots: a 360-degree clip's known frame straight
// ahead and its other side after a half turn, the player's frame after seeking, playing, pausing
// and at the end; the two eyes of the viewer with the gaze pointer; texts in three scripts
// inside their rectangles and nowhere else; a caption over the video; a ring filled halfway; a
// world-space canvas in front of the camera; a control that cannot be worked, greyed; a nested
// canvas over later siblings; and a picture file whose sizes its bytes cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/curved_canvas.h"
#include "platform/media.h"
#include "platform/widgets.h"
#include "platform/window/text_raster.h"
#include "tests/platform/local_store/temp_dir.h"
#include "tests/platform/window/window_fixture.h"
#include "viewer/EyeRaycaster.h"

namespace {

using engine::window::Picture;
using window_test::Near;

// The window is a third of the 1080 x 1920 screen.
constexpr int kW = 360, kH = 640;
constexpr int kFrames = 15;

// Shows a panel late in a frame; the panel's Start turns its picture from red to green.
class LateShower : public engine::Component {
 public:
  engine::GameObject* panel = nullptr;
  bool armed = false;
  void LateUpdate() override {
    if (armed && panel) panel->SetActive(true);
    armed = false;
  }
  static void Bind(engine::ClassBuilder<LateShower>&) {}
};
ENGINE_REGISTER_COMPONENT(LateShower, "WindowTestLateShower")

class GreenOnStart : public engine::Component {
 public:
  void Start() override { GetComponent<engine::Image>()->SetColor({0, 1, 0, 1}); }
  static void Bind(engine::ClassBuilder<GreenOnStart>&) {}
};
ENGINE_REGISTER_COMPONENT(GreenOnStart, "WindowTestGreenOnStart")

class DrawingTest : public window_test::WindowTest {
 protected:
  // The middle half of the picture (straight ahead) red, the rest (behind) blue; green counts
  // the frames, 16 a frame.
  void MakeSphere() {
    std::string source = "nullsrc=s=256x128:r=30:d=0.5,format=gbrp,geq=r='if(between(X,W/4,3*W/4),220,20)':g='16*N'"
                         ":b='if(between(X,W/4,3*W/4),20,220)'";
    ASSERT_TRUE(window_test::MakeClip(dir_ / "pattern.mp4", source, "-r 30"));
    clip_ = std::make_shared<engine::VideoClip>((dir_ / "pattern.mp4").string(), kFrames, 30.0);
    auto& scene = *scene_;
    scene.CreateRoot("Main Camera").AddComponent<engine::Camera>().isMain = true;
    auto& sphere = scene.CreateRoot("Sphere");
    sphere.transform().localScale = {100, 100, 100};
    sphere.AddComponent<engine::Renderer>();
    player_ = &sphere.AddComponent<engine::VideoPlayer>();
    player_->playOnAwake = false;
    player_->SetClip(clip_.get());
  }
  engine::GameObject& MakeCanvas(engine::Canvas::RenderMode mode = engine::Canvas::RenderMode::ScreenSpaceOverlay) {
    auto& c = scene_->CreateRoot("Canvas");
    c.AddComponent<engine::Canvas>().renderMode = mode;
    c.transform().sizeDelta = {1080, 1920};
    return c;
  }
  engine::Text& AddText(engine::GameObject& parent, const std::string& name, const std::string& text,
                        engine::Vector2 at, engine::Vector2 size, engine::Color color) {
    auto& o = parent.CreateChild(name);
    o.transform().anchoredPosition = at;
    o.transform().sizeDelta = size;
    auto& t = o.AddComponent<engine::Text>();
    t.SetText(text);
    t.SetFontSize(60);
    t.SetColor(color);
    return t;
  }
  void Start(engine::window::WindowOptions o = {}) {
    Open(o);
    scene_ = &rt_->CreateScene("Window");
  }
  int Green(const Picture& p, int x, int y) { return static_cast<int>((p.At(x, y) >> 8) & 255); }
  engine::Scene* scene_ = nullptr;
  std::shared_ptr<engine::VideoClip> clip_;
  engine::VideoPlayer* player_ = nullptr;
};

TEST_F(DrawingTest, TheClipsFrameIsStraightAheadAndItsOtherSideAfterAHalfTurn) {
  Start();
  MakeSphere();
  rt_->Step();
  player_->Prepare();
  rt_->RunFrames(5);
  ASSERT_TRUE(player_->isPrepared());
  player_->SetFrame(6);
  Picture ahead = Shot();
  ASSERT_EQ(ahead.width, kW);
  ASSERT_EQ(ahead.height, kH);
  EXPECT_TRUE(Near(ahead.At(kW / 2, kH / 2), 220, 96, 20)) << std::hex << ahead.At(kW / 2, kH / 2);
  device_->SetHeadPose(180, 0, 0);
  rt_->Step();
  Picture behind = Shot();
  EXPECT_TRUE(Near(behind.At(kW / 2, kH / 2), 20, 96, 220)) << std::hex << behind.At(kW / 2, kH / 2);
  // A quarter turn looks at the seam between the two halves.
  device_->SetHeadPose(90, 0, 0);
  rt_->Step();
  Picture side = Shot();
  EXPECT_TRUE(Near(side.At(kW / 2 - 80, kH / 2), 220, 96, 20)) << std::hex << side.At(kW / 2 - 80, kH / 2);
  EXPECT_TRUE(Near(side.At(kW / 2 + 80, kH / 2), 20, 96, 220)) << std::hex << side.At(kW / 2 + 80, kH / 2);
}

TEST_F(DrawingTest, TheSphereShowsThePlayersFrameAsItPlaysPausesAndEnds) {
  Start();
  MakeSphere();
  rt_->Step();
  player_->Play();
  rt_->RunFrames(6);
  ASSERT_TRUE(player_->isPlaying());
  player_->Pause();
  int64_t paused = player_->frame();
  ASSERT_GT(paused, 0);
  EXPECT_NEAR(Green(Shot(), kW / 2, kH / 2), 16 * paused, 12);
  rt_->RunFrames(3);
  EXPECT_NEAR(Green(Shot(), kW / 2, kH / 2), 16 * paused, 12) << "paused, the picture stays";
  player_->SetFrame(2);
  EXPECT_NEAR(Green(Shot(), kW / 2, kH / 2), 32, 12) << "seeking back";
  player_->Play();
  rt_->RunFrames(30);
  ASSERT_TRUE(player_->isEnded());
  EXPECT_NEAR(Green(Shot(), kW / 2, kH / 2), 16 * (kFrames - 1), 12) << "the last frame stays at the end";
}

TEST_F(DrawingTest, TheViewerDrawsTwoEyesEachWithTheGazePointerAtItsCentre) {
  for (bool viewer : {false, true}) {
    SCOPED_TRACE(viewer ? "viewer" : "flat");
    engine::window::WindowOptions o;
    o.viewer = viewer;
    Start(o);
    MakeSphere();
    rt_->Step();
    player_->Prepare();
    rt_->RunFrames(5);
    Picture p = Shot();
    int eyes = viewer ? 2 : 1;
    for (int e = 0; e < eyes; ++e) {
      int cx = (kW / eyes) * e + kW / eyes / 2, cy = kH / 2;
      EXPECT_TRUE(Near(p.At(cx, cy), 220, 0, 20)) << "eye " << e << std::hex << " " << p.At(cx, cy);
      EXPECT_EQ(Near(p.At(cx + 5, cy), 255, 255, 255, 60), viewer) << "eye " << e << std::hex << " " << p.At(cx + 5, cy);
    }
    rt_.reset();
    front_.reset();
  }
}

TEST_F(DrawingTest, InTheViewerEachEyeShowsTheInterfaceWithItsCentreUnderTheGazePointer) {
  engine::window::WindowOptions o;
  o.viewer = true;
  Start(o);
  scene_->CreateRoot("Main Camera").AddComponent<engine::Camera>().isMain = true;
  auto& mark = MakeCanvas().CreateChild("Mark");  // 300 x 300 at the screen's centre
  mark.transform().sizeDelta = {300, 300};
  mark.AddComponent<engine::Image>().SetColor({1, 0, 0, 1});
  rt_->RunFrames(2);
  Picture p = Shot();
  for (int cx : {kW / 4, 3 * kW / 4}) {
    EXPECT_TRUE(Near(p.At(cx + 15, kH / 2), 255, 0, 0)) << "eye at " << cx << std::hex << " " << p.At(cx + 15, kH / 2);
    EXPECT_TRUE(Near(p.At(cx + 5, kH / 2), 255, 255, 255, 60)) << "the pointer over it";
  }
  EXPECT_TRUE(Near(p.At(kW / 2, kH / 2), 0, 0, 0)) << "nothing between the eyes";
}

// The dwell progress as a scene shows it: a ring in front of the camera filled by the gaze
// pointer's progress event, seen by both eyes.
TEST_F(DrawingTest, TheGazeRingIsHalfFullInBothEyesAfterHalfTheDwellTime) {
  engine::window::WindowOptions o;
  o.viewer = true;
  Start(o);
  auto& camera = scene_->CreateRoot("Main Camera");
  camera.AddComponent<engine::Camera>().isMain = true;
  auto& button = MakeCanvas().CreateChild("Button");  // at the centre of the screen
  button.transform().sizeDelta = {200, 200};
  button.AddComponent<engine::Image>().SetColor({0, 0, 1, 1});
  button.AddComponent<engine::Button>();
  // 0.4 m wide, 2 m ahead of the eyes, turning with the head.
  auto& reticle = camera.CreateChild("Reticle");
  reticle.AddComponent<engine::Canvas>().renderMode = engine::Canvas::RenderMode::WorldSpace;
  reticle.transform().localPosition = {0, 0, 2};
  reticle.transform().localScale = {0.002f, 0.002f, 0.002f};
  reticle.transform().sizeDelta = {200, 200};
  auto& ring = reticle.CreateChild("Ring");
  ring.transform().sizeDelta = {200, 200};
  auto& fill = ring.AddComponent<engine::Image>();
  fill.SetColor({0, 1, 0, 1});
  fill.SetFillAmount(0);
  auto& gaze = scene_->CreateRoot("Gaze").AddComponent<EyeRaycaster>();
  gaze.m_loadingTime = 1;
  gaze.m_onLoad.AddListener(fill.lifetime(), [&fill](float p) { fill.SetFillAmount(p); });
  device_->SetHeadPose(30, 0, 0);
  rt_->RunFrames(15);  // half a second, the first frame selecting and counting
  ASSERT_NEAR(fill.fillAmount(), 0.5f, 0.02f);
  Picture p = Shot();
  for (int e = 0; e < 2; ++e) {
    int cx = (kW / 2) * e + kW / 4, cy = kH / 2;
    EXPECT_TRUE(Near(p.At(cx + 30, cy), 0, 255, 0)) << "eye " << e << ": the right half is full " << std::hex << p.At(cx + 30, cy);
    EXPECT_FALSE(Near(p.At(cx - 30, cy), 0, 255, 0)) << "eye " << e << ": the left half is not yet";
  }
}

TEST_F(DrawingTest, APanelShownLateInAFrameIsPresentedOnlyAfterItsFirstRun) {
  engine::window::WindowOptions o;
  o.screenshotAt = 3 / 30.0;
  o.screenshotFile = (dir_ / "presented.png").string();
  Start(o);
  scene_->CreateRoot("Main Camera").AddComponent<engine::Camera>().isMain = true;
  auto& panel = MakeCanvas().CreateChild("Panel");
  panel.transform().sizeDelta = {600, 600};
  panel.AddComponent<engine::Image>().SetColor({1, 0, 0, 1});
  panel.AddComponent<GreenOnStart>();
  panel.SetActive(false);
  auto& shower = scene_->CreateRoot("Shower").AddComponent<LateShower>();
  shower.panel = &panel;
  rt_->RunFrames(2);
  shower.armed = true;
  rt_->RunFrames(2);  // frame 3 shows the panel; frame 4 presents it
  Picture p;
  ASSERT_EQ(engine::window::ReadPng(o.screenshotFile, p), "");
  EXPECT_TRUE(Near(p.At(kW / 2, kH / 2), 0, 255, 0)) << std::hex << p.At(kW / 2, kH / 2);
}

TEST_F(DrawingTest, TextsOfThreeScriptsAreDrawnInsideTheirRectanglesOnly) {
  engine::window::TextRaster raster;
  for (const char* s : {"Clinical training", "Formación clínica", "虚拟现实临床培训", "🔒"})
    EXPECT_EQ(raster.Render(s, 40, 0).missing, 0) << s;
  // A scene may hold a text of any length: it is cut at the largest bitmap, not allocated whole.
  std::string lines;
  for (int i = 0; i < 30000; ++i) lines += "W\n";
  for (const std::string& huge : {std::string(60000, 'W'), lines}) {
    auto bm = raster.Render(huge, 512, 0);
    EXPECT_LE(bm.width, 8192);
    EXPECT_LE(bm.height, 8192);
    EXPECT_TRUE(std::any_of(bm.coverage.begin(), bm.coverage.end(), [](uint8_t v) { return v > 0; }));
  }

  Start();
  auto& canvas = MakeCanvas();
  struct Case {
    const char* text;
    engine::Vector2 at;
  } cases[] = {{"Clinical training", {0, 600}}, {"Formación clínica", {0, 0}}, {"虚拟现实临床培训", {0, -600}}};
  engine::Vector2 size{900, 150};
  for (auto& c : cases) AddText(canvas, c.text, c.text, c.at, size, {1, 1, 1, 1});
  rt_->RunFrames(2);
  Picture p = Shot();
  std::vector<int> inside(3, 0);
  int outside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (p.At(x, y) == 0) continue;
      // Window pixels to screen pixels (bottom left), against each text's rectangle.
      float sx = (x + 0.5f) * 3, sy = (kH - y - 0.5f) * 3;
      bool hit = false;
      for (int i = 0; i < 3; ++i) {
        float cx = 540 + cases[i].at.x, cy = 960 + cases[i].at.y;
        if (std::fabs(sx - cx) <= size.x / 2 && std::fabs(sy - cy) <= size.y / 2) {
          ++inside[i];
          hit = true;
        }
      }
      if (!hit) ++outside;
    }
  for (int i = 0; i < 3; ++i) EXPECT_GT(inside[i], 150) << cases[i].text;
  EXPECT_EQ(outside, 0);
}

TEST_F(DrawingTest, ACaptionLineIsDrawnOverTheVideo) {
  Start();
  MakeSphere();
  auto& canvas = MakeCanvas();
  AddText(canvas, "Caption", "The patient is stable", {0, -700}, {1000, 120}, {1, 1, 0, 1});
  rt_->Step();
  player_->Prepare();
  rt_->RunFrames(5);
  Picture p = Shot();
  int yellow = 0, video = 0;
  // The caption's band: screen y from 260 - 60 to 260 + 60, window rows 640 - y / 3.
  for (int y = kH - 320 / 3; y < kH - 200 / 3; ++y)
    for (int x = 20; x < kW - 20; ++x) {
      if (Near(p.At(x, y), 255, 255, 0, 50)) ++yellow;
      if (Near(p.At(x, y), 220, 0, 20)) ++video;
    }
  EXPECT_GT(yellow, 100);
  EXPECT_GT(video, 100) << "the video shows around the letters";
}

TEST_F(DrawingTest, ARingFilledHalfwayAndAWorldCanvasInFrontOfTheCamera) {
  Start();
  scene_->CreateRoot("Main Camera").AddComponent<engine::Camera>().isMain = true;
  auto& canvas = MakeCanvas();
  auto& ring = canvas.CreateChild("Progress");
  ring.transform().sizeDelta = {300, 300};
  auto& img = ring.AddComponent<engine::Image>();
  img.SetColor({0, 1, 0, 1});
  img.SetFillAmount(0.5f);
  // A world canvas two metres ahead, 0.8 m wide, below the ring.
  auto& world = scene_->CreateRoot("Board");
  world.AddComponent<engine::Canvas>().renderMode = engine::Canvas::RenderMode::WorldSpace;
  world.transform().localPosition = {0, -0.6f, 2};
  world.transform().localScale = {0.002f, 0.002f, 0.002f};
  world.transform().sizeDelta = {400, 200};
  world.AddComponent<engine::CurvedCanvas>().angle = 30;
  auto& panel = world.CreateChild("Panel");
  panel.transform().sizeDelta = {400, 200};
  panel.AddComponent<engine::Image>().SetColor({1, 0, 0, 1});
  rt_->RunFrames(2);
  Picture p = Shot();
  int cx = kW / 2, cy = kH / 2;
  EXPECT_TRUE(Near(p.At(cx + 30, cy), 0, 255, 0)) << "the right half is filled (clockwise from the top)";
  EXPECT_TRUE(Near(p.At(cx - 30, cy), 0, 0, 0)) << std::hex << p.At(cx - 30, cy);
  // The board: about 16 degrees below the middle of a 60-degree view.
  int by = cy + static_cast<int>(std::tan(0.6 / 2) / std::tan(30 * 3.14159 / 180) * cy);
  EXPECT_TRUE(Near(p.At(cx, by), 255, 0, 0)) << std::hex << p.At(cx, by) << " at row " << by;
  EXPECT_TRUE(Near(p.At(2, by), 0, 0, 0)) << "narrower than the view";
}

TEST_F(DrawingTest, AButtonThatCannotBeWorkedIsGreyedAndComesBackWhenItCan) {
  Start();
  scene_->CreateRoot("Main Camera").AddComponent<engine::Camera>().isMain = true;
  auto& canvas = MakeCanvas();
  auto add = [&](const char* name, float x) -> engine::Button& {
    auto& o = canvas.CreateChild(name);
    o.transform().anchoredPosition = {x, 0};
    o.transform().sizeDelta = {300, 300};
    o.AddComponent<engine::Image>().SetColor({0, 1, 0, 1});
    return o.AddComponent<engine::Button>();
  };
  auto& off = add("Off", -300);
  add("On", 300);
  off.SetInteractable(false);
  rt_->RunFrames(2);
  Picture p = Shot();
  const int y = kH / 2, offX = kW / 2 - 100, onX = kW / 2 + 100;
  EXPECT_TRUE(Near(p.At(onX, y), 0, 255, 0)) << std::hex << p.At(onX, y);
  // 0.784 of green at half its alpha over black.
  EXPECT_TRUE(Near(p.At(offX, y), 0, 100, 0, 12)) << std::hex << p.At(offX, y);

  off.SetInteractable(true);
  rt_->RunFrames(1);
  p = Shot();
  EXPECT_TRUE(Near(p.At(offX, y), 0, 255, 0)) << std::hex << p.At(offX, y);
}

TEST_F(DrawingTest, ANestedCanvasOfAHigherOrderIsDrawnOverLaterSiblingsWhereItsClicksLand) {
  Start();
  scene_->CreateRoot("Main Camera").AddComponent<engine::Camera>().isMain = true;
  auto& canvas = MakeCanvas();
  auto panel = [&](engine::GameObject& parent, const char* name, engine::Color c) -> engine::GameObject& {
    auto& o = parent.CreateChild(name);
    o.transform().sizeDelta = {600, 600};
    o.AddComponent<engine::Image>().SetColor(c);
    return o;
  };
  // An item's detail view, made before the items after it, above them by its own canvas.
  auto& item = canvas.CreateChild("Item");
  auto& detail = panel(item, "Detail", {1, 0, 0, 1});
  detail.AddComponent<engine::Canvas>().sortingOrder = 1;
  panel(detail, "Inner", {0, 1, 0, 1}).transform().sizeDelta = {200, 200};
  panel(canvas, "Later", {0, 0, 1, 1});
  rt_->RunFrames(2);
  Picture p = Shot();
  const int cx = kW / 2, cy = kH / 2;
  EXPECT_TRUE(Near(p.At(cx, cy), 0, 255, 0)) << std::hex << p.At(cx, cy);
  EXPECT_TRUE(Near(p.At(cx + 70, cy), 255, 0, 0)) << std::hex << p.At(cx + 70, cy);
  auto hits = engine::EventSystem::current().RaycastAll({540, 960});
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.front().gameObject->name(), "Inner");
}

TEST_F(DrawingTest, AClipThatCannotBeDecodedIsSaidOnceAndItsSphereStaysEmpty) {
  Start();
  scene_->CreateRoot("Main Camera").AddComponent<engine::Camera>().isMain = true;
  std::ofstream(dir_ / "broken.mp4") << "no video here";
  clip_ = std::make_shared<engine::VideoClip>((dir_ / "broken.mp4").string(), 30, 30.0);
  auto& sphere = scene_->CreateRoot("Sphere");
  auto& r = sphere.AddComponent<engine::Renderer>();
  r.SetColor({0, 0, 1, 1});
  player_ = &sphere.AddComponent<engine::VideoPlayer>();
  player_->SetClip(clip_.get());
  rt_->Step();
  player_->Play();
  testing::internal::CaptureStderr();
  rt_->RunFrames(8);
  Picture p = Shot();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find((dir_ / "broken.mp4").string() + ": cannot decode the video"), std::string::npos) << said;
  EXPECT_EQ(said.find("cannot decode", said.find("cannot decode") + 1), std::string::npos) << "said once: " << said;
  EXPECT_TRUE(Near(p.At(kW / 2, kH / 2), 0, 0, 255)) << "the sphere's colour without a picture";
  EXPECT_TRUE(player_->isPlaying()) << "the player's clock goes on";
}

}  // namespace

// Sizes in a picture's file that its bytes cannot hold are refused before libpng allocates them.
TEST(PngTest, APictureReadsBackAndSizesItsBytesCannotHoldAreRefused) {
  testutil::TempDir dir;
  std::string file = dir / "p.png";
  Picture p;
  p.width = 3;
  p.height = 2;
  p.rgba.assign(3 * 2 * 4, 0);
  p.rgba[0] = 255;
  ASSERT_EQ(engine::window::WritePng(file, p), "");
  Picture back;
  ASSERT_EQ(engine::window::ReadPng(file, back), "");
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.At(0, 0), 0xff0000u);

  std::string good = testutil::ReadFile(file);
  auto patched = [&](size_t at, std::string_view bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  struct Case {
    std::string bytes, message;
  } cases[] = {
      // IHDR's length field claims 2 GB.
      {patched(8, std::string("\x7f\xff\xff\x00", 4)), "its IHDR chunk runs past the end of the file"},
      // 16384 x 16384 from a few bytes of pixel data.
      {patched(16, std::string("\x00\x00\x40\x00\x00\x00\x40\x00", 8)),
       "its picture data is far shorter than a 16384 x 16384 picture needs"},
  };
  for (auto& c : cases) {
    testutil::WriteFile(file, c.bytes);
    EXPECT_EQ(engine::window::ReadPng(file, back), file + ": not a readable PNG: " + c.message);
  }
}
