// The window's mouse and keys as the device's input: a click is a touch that lands on the button
// drawn under it, a drag in the viewer turns the head instead, and each key does what the key
// help says. Events are pushed into SDL's own queue, as the desktop would deliver them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

#include <cmath>

#include "platform/curved_canvas.h"
#include "platform/device.h"
#include "platform/widgets.h"
#include "platform/xr.h"
#include "tests/platform/window/window_fixture.h"

namespace {

using window_test::Near;

class WindowInputTest : public window_test::WindowTest {
 protected:
  void Start(engine::window::WindowOptions o = {}) {
    Open(o);
    scene_ = &rt_->CreateScene("Input");
    scene_->CreateRoot("Main Camera").AddComponent<engine::Camera>().isMain = true;
  }
  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static void Button(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  static void Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
  }
  static void Key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    Push(e);
  }
  // The portrait screen's canvas, 1080 x 1920.
  engine::GameObject& ScreenCanvas() {
    auto& canvas = scene_->CreateRoot("Canvas");
    canvas.AddComponent<engine::Canvas>();
    canvas.transform().sizeDelta = {1080, 1920};
    return canvas;
  }
  // A click at window pixels, and the frames that see it.
  void Click(int x, int y) {
    Button(SDL_MOUSEBUTTONDOWN, x, y);
    Button(SDL_MOUSEBUTTONUP, x, y);
    rt_->RunFrames(3);
  }
  engine::Scene* scene_ = nullptr;
};

TEST_F(WindowInputTest, AClickTouchesTheButtonDrawnUnderItAndNothingElse) {
  Start();
  auto& canvas = ScreenCanvas();
  // Screen (540, 1560): a third of that in window pixels, from the top.
  auto& b = canvas.CreateChild("Button");
  b.transform().anchoredPosition = {0, 600};
  b.transform().sizeDelta = {300, 150};
  b.AddComponent<engine::Image>();
  int clicks = 0;
  b.AddComponent<engine::Button>().onClick.AddListener([&] { ++clicks; });
  rt_->RunFrames(2);

  Button(SDL_MOUSEBUTTONDOWN, 180, 640 - 520);
  rt_->Step();
  rt_->Step();  // presents the frame before: the events reach the next frame's input
  auto& input = device_->input();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_NEAR(input.GetTouch(0).position.x, 540, 2);
  EXPECT_NEAR(input.GetTouch(0).position.y, 1560, 2);
  EXPECT_TRUE(input.GetMouseButton(0));
  Button(SDL_MOUSEBUTTONUP, 180, 640 - 520);
  rt_->RunFrames(3);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(input.touchCount(), 0);

  // Below the button: nothing.
  Button(SDL_MOUSEBUTTONDOWN, 180, 400);
  Button(SDL_MOUSEBUTTONUP, 180, 400);
  rt_->RunFrames(3);
  EXPECT_EQ(clicks, 1);
}

TEST_F(WindowInputTest, InTheViewerADragTurnsTheHeadAndTouchesNothing) {
  engine::window::WindowOptions o;
  o.viewer = true;
  Start(o);
  device_->SetHeadPose(0, 0, 0);
  rt_->RunFrames(2);
  Button(SDL_MOUSEBUTTONDOWN, 100, 300);
  Motion(150, 300);  // 50 pixels right: 15 degrees at 0.3 a pixel
  Motion(150, 320);  // and 20 down
  rt_->RunFrames(2);
  EXPECT_EQ(device_->input().touchCount(), 0);
  Button(SDL_MOUSEBUTTONUP, 150, 320);
  Motion(300, 100);  // released: no turn
  rt_->RunFrames(2);
  auto pose = device_->headPose().value();
  EXPECT_NEAR(pose.y, 15, 0.01);
  EXPECT_NEAR(pose.x, 6, 0.01);
  EXPECT_EQ(device_->input().touchCount(), 0);
}

TEST_F(WindowInputTest, EachKeyDoesWhatTheHelpSays) {
  Start();
  device_->SetHeadPose(0, 0, 0);
  rt_->RunFrames(2);
  auto pose = [&] { return device_->headPose().value(); };
  struct Case {
    const char* name;
    SDL_Keycode key;
    std::function<bool()> done;
  } cases[] = {
      {"right turns right", SDLK_RIGHT, [&] { return std::abs(pose().y - 15) < 0.01; }},
      {"left turns back", SDLK_LEFT, [&] { return std::abs(pose().y) < 0.01; }},
      {"up looks up", SDLK_UP, [&] { return std::abs(pose().x + 15) < 0.01; }},
      {"space presses Fire1", SDLK_SPACE, [&] { return device_->input().GetButtonDown("Fire1"); }},
      {"G presses the gear", SDLK_g, [] { return engine::CardboardApi::IsGearButtonPressed(); }},
      {"Esc presses close", SDLK_ESCAPE, [] { return engine::CardboardApi::IsCloseButtonPressed(); }},
      {"3 holds it landscape left", SDLK_3,
       [&] { return device_->input().deviceOrientation() == engine::DeviceOrientation::LandscapeLeft; }},
      {"5 lays it face up", SDLK_5,
       [&] { return device_->input().deviceOrientation() == engine::DeviceOrientation::FaceUp; }},
  };
  // A press lasts one frame: the first or second after the key (the viewer's buttons read a
  // frame later, as the viewer's own SDK reports them).
  for (auto& c : cases) {
    Key(c.key);
    bool seen = false;
    for (int i = 0; i < 2 && !seen; ++i) {
      rt_->Step();
      seen = c.done();
    }
    EXPECT_TRUE(seen) << c.name;
    rt_->RunFrames(2);
  }
}

TEST_F(WindowInputTest, TurningTheDeviceReshapesTheWindowAndVAndF1ChangeWhatIsDrawn) {
  Start();
  rt_->RunFrames(2);
  auto picture = [&] { return Shot(); };
  auto p = picture();
  EXPECT_EQ(p.width, 360);
  EXPECT_EQ(p.height, 640);
  Key(SDLK_4);  // landscape right: the screen auto-rotates
  rt_->RunFrames(2);
  p = picture();
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 360);

  Key(SDLK_v);
  rt_->RunFrames(2);
  p = picture();
  for (int cx : {160, 480}) EXPECT_TRUE(Near(p.At(cx + 5, 180), 255, 255, 255, 60)) << "the gaze pointer of eye " << cx;
  Key(SDLK_v);
  rt_->RunFrames(2);
  EXPECT_FALSE(Near(picture().At(165, 180), 255, 255, 255, 60)) << "back to one view";

  auto lit = [](const engine::window::Picture& p) {
    int n = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x) n += p.At(x, y) != 0;
    return n;
  };
  EXPECT_EQ(lit(picture()), 0);
  Key(SDLK_F1);
  rt_->RunFrames(2);
  EXPECT_GT(lit(picture()), 50) << "the key help over the view";
  Key(SDLK_F1);
  rt_->RunFrames(2);
  EXPECT_EQ(lit(picture()), 0);
}

// Window pixels of a screen point (bottom left) on the 360 x 640 window.
int WX(float sx) { return static_cast<int>(sx / 3); }
int WY(float sy) { return 640 - static_cast<int>(sy / 3); }

TEST_F(WindowInputTest, AnOpenDropdownListsItsOptionsAndAClickChoosesOneAndAToggleShowsItsTick) {
  Start();
  auto& canvas = ScreenCanvas();
  auto& d = canvas.CreateChild("Language");  // 600 x 120 around the screen's centre
  d.transform().sizeDelta = {600, 120};
  d.AddComponent<engine::Image>().SetColor({1, 1, 1, 1});
  auto& dropdown = d.AddComponent<engine::Dropdown>();
  dropdown.AddOptions({"English", "Español", "中文"});
  std::vector<int> chosen;
  dropdown.onValueChanged.AddListener([&](int v) { chosen.push_back(v); });
  auto& t = canvas.CreateChild("Agree");
  t.transform().anchoredPosition = {0, 600};
  t.transform().sizeDelta = {600, 120};
  auto& toggle = t.AddComponent<engine::Toggle>();
  auto& label = t.CreateChild("Label");  // as the scenes have it: the label takes the click
  label.transform().sizeDelta = {600, 120};
  label.AddComponent<engine::Text>().SetText("I agree");
  rt_->RunFrames(2);
  auto click = [&](float sx, float sy) { Click(WX(sx), WY(sy)); };
  auto inkBelow = [&](const engine::window::Picture& p) {
    int n = 0;
    for (int y = WY(900); y < WY(560); ++y) n += p.At(180, y) != 0;
    return n;
  };
  EXPECT_EQ(inkBelow(Shot()), 0);
  click(540, 960);
  ASSERT_TRUE(dropdown.isExpanded());
  EXPECT_GT(inkBelow(Shot()), 100) << "three rows under the dropdown";
  click(540, 900 - 120 * 2 - 60);  // the third row
  EXPECT_FALSE(dropdown.isExpanded());
  EXPECT_EQ(chosen, std::vector<int>{2});
  EXPECT_EQ(inkBelow(Shot()), 0);
  click(540, 960);
  click(100, 200);  // away from the list: it closes, nothing chosen, nothing else pressed
  EXPECT_FALSE(dropdown.isExpanded());
  EXPECT_EQ(chosen, std::vector<int>{2});

  // The toggle's box at its left: white inside while off, ticked once clicked.
  int bx = WX(540 - 300 + 120 * 0.6f * 0.7f), by = WY(1560);
  EXPECT_TRUE(Near(Shot().At(bx, by), 255, 255, 255));
  click(540, 1560);
  ASSERT_TRUE(toggle.isOn());
  EXPECT_TRUE(Near(Shot().At(bx, by), 50, 50, 50));
}

// A canvas curved around the camera in the world, as the catalog's: a click lands on the button
// drawn under it near the canvas's side, and an open list is drawn on the canvas and chosen from.
TEST_F(WindowInputTest, OnACurvedWorldCanvasAClickLandsOnWhatIsDrawnAndAListIsChosenFrom) {
  Start();
  auto& canvas = scene_->CreateRoot("Arc");
  canvas.AddComponent<engine::Canvas>().renderMode = engine::Canvas::RenderMode::WorldSpace;
  canvas.transform().sizeDelta = {1080, 1920};
  auto& curve = canvas.AddComponent<engine::CurvedCanvas>();
  curve.angle = 40;
  const float units = curve.Radius(), scale = 1.5f / units;
  canvas.transform().localScale = {scale, scale, scale};
  canvas.transform().localPosition = {0, 0, 1.5f};
  rt_->FindPath("/Main Camera")->GetComponent<engine::Camera>()->fieldOfView = 68;
  // Where a point of the canvas (its units from its centre) is seen, in window pixels.
  auto seen = [&](float x, float y) {
    float a = x / units;
    engine::Vector3 v = engine::Camera::main()->WorldToViewportPoint({1.5f * std::sin(a), y * scale, 1.5f * std::cos(a)});
    return std::pair{static_cast<int>(v.x * 360), static_cast<int>((1 - v.y) * 640)};
  };
  auto& b = canvas.CreateChild("Side");
  b.transform().anchoredPosition = {400, -600};
  b.transform().sizeDelta = {200, 200};
  b.AddComponent<engine::Image>().SetColor({1, 0, 0, 1});
  int clicks = 0;
  b.AddComponent<engine::Button>().onClick.AddListener([&] { ++clicks; });
  auto& d = canvas.CreateChild("Language");
  d.transform().sizeDelta = {600, 120};
  auto& dropdown = d.AddComponent<engine::Dropdown>();
  dropdown.AddOptions({"English", "Español", "中文"});
  d.AddComponent<engine::Image>();
  rt_->RunFrames(2);

  auto [bx, by] = seen(400, -600);
  EXPECT_TRUE(Near(Shot().At(bx, by), 255, 0, 0)) << "drawn where it is seen";
  auto [ox, oy] = seen(560, -600);  // beside it
  Click(ox, oy);
  EXPECT_EQ(clicks, 0);
  Click(bx, by);
  EXPECT_EQ(clicks, 1);

  auto [dx, dy] = seen(0, 0);
  Click(dx, dy);
  ASSERT_TRUE(dropdown.isExpanded());
  auto [rx, ry] = seen(0, -60 - 120 * 2 - 60);  // the third row
  EXPECT_TRUE(Near(Shot().At(rx - 60, ry), 255, 255, 255)) << "its rows under it";
  Click(rx, ry);
  EXPECT_FALSE(dropdown.isExpanded());
  EXPECT_EQ(dropdown.value(), 2);
}

// A toggle shaped like a button (a number to choose) is framed while on: a box at its left would
// cover what it shows.
TEST_F(WindowInputTest, AButtonShapedToggleIsFramedWhileOnAndKeepsItsFace) {
  Start();
  auto& n = ScreenCanvas().CreateChild("Number");  // 240 x 240 around the screen's centre
  n.transform().sizeDelta = {240, 240};
  n.AddComponent<engine::Image>().SetColor({0, 0, 1, 1});
  auto& toggle = n.AddComponent<engine::Toggle>();
  rt_->RunFrames(2);
  int edgeX = WX(540 - 120 + 8), centreX = WX(540), y = WY(960);
  auto off = Shot();
  EXPECT_TRUE(Near(off.At(edgeX, y), 0, 0, 255)) << std::hex << off.At(edgeX, y);
  Click(WX(540), WY(960));
  ASSERT_TRUE(toggle.isOn());
  auto on = Shot();
  EXPECT_TRUE(Near(on.At(edgeX, y), 50, 50, 50)) << std::hex << on.At(edgeX, y);
  EXPECT_TRUE(Near(on.At(centreX, y), 0, 0, 255)) << "its face shows" << std::hex << on.At(centreX, y);
}

}  // namespace
