// What lies under a screen point, nearest first, and pointer events delivered by point.
#include <cmath>

#include "platform/curved_canvas.h"
#include "platform/device.h"
#include "tests/platform/widgets/widget_fixture.h"

using namespace engine;
using widgets_test::WidgetTest;

namespace {

class RaycastTest : public WidgetTest {
 protected:
  std::vector<std::string> Hits(Vector2 p) {
    std::vector<std::string> out;
    for (auto& h : EventSystem::current().RaycastAll(p)) out.push_back(h.gameObject->path());
    return out;
  }
};

TEST_F(RaycastTest, NearestFirstBySortOrderThenDrawOrder) {
  auto& back = MakeCanvas("Back", 0);
  auto& front = MakeCanvas("Front", 5);
  auto& panel = MakeImage(back, "Panel", {0, 0}, {600, 600});
  MakeImage(panel, "Icon", {100, 100}, {50, 50});  // child: drawn after its parent
  MakeImage(back, "Later", {0, 0}, {400, 400});    // later sibling: drawn after Panel and Icon
  MakeImage(front, "Popup", {0, 0}, {200, 200});
  MakeCanvas("Empty", 9);  // a canvas without graphics takes no hits

  EXPECT_EQ(Hits({500, 500}), (std::vector<std::string>{"/Front/Popup", "/Back/Later", "/Back/Panel"}));
  EXPECT_EQ(Hits({610, 610}), (std::vector<std::string>{"/Back/Later", "/Back/Panel/Icon", "/Back/Panel"}));
  EXPECT_EQ(Hits({790, 790}), (std::vector<std::string>{"/Back/Panel"}));
  EXPECT_TRUE(Hits({801, 500}).empty());
}

// A content scene's canvas gives no size: as a screen overlay it covers the screen (1080 x 1920
// here), so its children sit around the screen's centre; a world canvas keeps its own size.
TEST_F(RaycastTest, AScreenCanvasTheSceneGaveNoSizeCoversTheScreen) {
  auto& screen = scene.CreateRoot("Screen");
  screen.AddComponent<Canvas>();
  MakeImage(screen, "Menu", {-400, 400}, {120, 120});
  EXPECT_EQ(Hits({140, 1360}), (std::vector<std::string>{"/Screen/Menu"}));
  auto& world = scene.CreateRoot("World");
  world.AddComponent<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
  MakeImage(world, "Board", {0, 0}, {20, 20});
  EXPECT_EQ(Hits({50, 50}), (std::vector<std::string>{"/World/Board"}));
}

TEST_F(RaycastTest, WhatIsNotHit) {
  auto& canvas = MakeCanvas();
  struct Case {
    const char* name;
    std::function<void(GameObject&)> arrange;
  };
  const Case cases[] = {
      {"hidden", [](GameObject& o) { o.SetActive(false); }},
      {"raycast target off", [](GameObject& o) { o.GetComponent<Graphic>()->raycastTarget = false; }},
      {"graphic disabled", [](GameObject& o) { o.GetComponent<Graphic>()->SetEnabled(false); }},
      {"group blocks no raycasts", [](GameObject& o) { o.AddComponent<CanvasGroup>().blocksRaycasts = false; }},
      {"scaled to nothing",
       [](GameObject& o) {
         o.transform().localScale = {0, 0, 1};
       }},
      {"moved away",
       [](GameObject& o) {
         o.transform().anchoredPosition = {400, 0};
       }},
  };
  int i = 0;
  for (auto& c : cases) {
    auto& o = MakeImage(canvas, "I" + std::to_string(i++), {0, 0}, {100, 100});
    c.arrange(o);
    EXPECT_TRUE(Hits({500, 500}).empty()) << c.name;
    Destroy(o);
    rt.Step();
  }
  // Objects outside every canvas are not interface.
  auto& loose = scene.CreateRoot("Loose");
  loose.transform().sizeDelta = {5000, 5000};
  loose.AddComponent<Image>();
  EXPECT_TRUE(Hits({500, 500}).empty());
}

TEST_F(RaycastTest, ScaleGrowsTheRectAndMovesChildren) {
  auto& canvas = MakeCanvas();
  auto& card = MakeImage(canvas, "Card", {0, 0}, {100, 100});
  card.transform().localScale = {2, 2, 1};
  MakeImage(card, "Badge", {40, 0}, {10, 10});  // at 500 + 40 * 2
  EXPECT_EQ(Hits({595, 500}), (std::vector<std::string>{"/Canvas/Card"}));
  EXPECT_EQ(Hits({580, 500}), (std::vector<std::string>{"/Canvas/Card/Badge", "/Canvas/Card"}));
}

TEST_F(RaycastTest, ClickAtAPointReachesTheButtonUnderIt) {
  auto& canvas = MakeCanvas();
  auto& ok = MakeImage(canvas, "Ok", {0, 0}, {200, 100});
  auto& b = ok.AddComponent<Button>();
  MakeImage(ok, "Label", {0, 0}, {150, 50});  // over the button: the click bubbles up to it
  int clicks = 0;
  b.onClick.AddListener([&] { ++clicks; });
  auto& es = EventSystem::current();
  es.Click({500, 500});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(es.hovered(), &ok);
  EXPECT_EQ(b.currentState(), Selectable::State::Highlighted);

  b.interactable = false;
  es.Click({500, 500});
  EXPECT_EQ(clicks, 1);
  b.interactable = true;

  // Released elsewhere: no click.
  es.PointerDown({500, 500});
  es.PointerUp({900, 900});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(es.hovered(), &ok);  // Up does not move the pointer's hover
  es.PointerMove({900, 900});
  EXPECT_EQ(es.hovered(), nullptr);
  EXPECT_EQ(b.currentState(), Selectable::State::Normal);
}

TEST_F(RaycastTest, DragBeyondTheThresholdScrollsAndIsNoClick) {
  auto& canvas = MakeCanvas();
  auto& view = MakeImage(canvas, "View", {0, 0}, {400, 400});
  auto& content = MakeImage(view, "Content", {0, 400}, {400, 1200});  // top edge showing
  auto& s = view.AddComponent<ScrollRect>();
  s.content = &content;
  auto& b = content.AddComponent<Button>();
  int clicks = 0;
  b.onClick.AddListener([&] { ++clicks; });
  auto& es = EventSystem::current();
  es.PointerDown({500, 500});
  es.PointerMove({500, 505});  // under the threshold
  EXPECT_FALSE(s.isDragging());
  es.PointerMove({500, 300});
  EXPECT_TRUE(s.isDragging());
  es.PointerUp({500, 300});
  EXPECT_FALSE(s.isDragging());
  EXPECT_EQ(clicks, 0);
  EXPECT_FLOAT_EQ(content.transform().anchoredPosition.y, 400 - 205);  // with the pointer since its last move
}

TEST_F(RaycastTest, FreedObjectsLeaveNoPointerState) {
  auto& canvas = MakeCanvas();
  auto& ok = MakeImage(canvas, "Ok", {0, 0}, {200, 100});
  ok.AddComponent<Button>();
  auto& es = EventSystem::current();
  es.PointerDown({500, 500});
  EXPECT_EQ(es.pressed(), &ok);
  Destroy(ok);
  rt.Step();
  EXPECT_EQ(es.hovered(), nullptr);
  EXPECT_EQ(es.pressed(), nullptr);
  es.PointerUp({500, 500});  // nothing to release: no crash
}

// A curved world canvas, 1000 units spanning 90 degrees around the camera on its axis: the gaze
// hits what lies straight ahead of the head, a pointer what lies under it through the camera;
// the far side of the cylinder and a canvas behind take nothing; the screen's canvases come first.
TEST_F(RaycastTest, ACurvedWorldCanvasIsHitWhereThePointersRayMeetsIt) {
  auto& cam = scene.CreateRoot("Eye");
  cam.AddComponent<Camera>().isMain = true;
  auto& arc = scene.CreateRoot("Arc");
  arc.AddComponent<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
  arc.transform().sizeDelta = {1000, 500};
  auto& curve = arc.AddComponent<CurvedCanvas>();
  curve.angle = 90;
  const float units = curve.Radius(), metres = 0.002f * units;
  arc.transform().localScale = {0.002f, 0.002f, 0.002f};
  arc.transform().localPosition = {0, 0, metres};
  for (auto [name, x] : {std::pair{"Left", -400.0f}, {"Middle", 0.0f}, {"Near", 150.0f}, {"Right", 400.0f}})
    MakeImage(arc, name, {x, 0}, {100, 100});
  auto look = [&](float yaw) { cam.transform().localRotation = Quaternion::Euler({0, yaw, 0}); };
  const float toRight = 400 / units * 180 / 3.14159265f;  // degrees of arc to the right one
  const Vector2 centre{540, 960};

  curve.SetControlMethodToGaze();
  struct Case {
    float yaw;
    Vector2 pointer;
    std::vector<std::string> hits;
  } gaze[] = {{0, centre, {"/Arc/Middle"}},
              {0, {10, 10}, {"/Arc/Middle"}},  // the pointer's place does not matter
              {toRight, centre, {"/Arc/Right"}},
              {-toRight, centre, {"/Arc/Left"}},
              {toRight * 0.75f, centre, {}},  // between two
              {180, centre, {}}};         // the cylinder's far side
  for (auto& c : gaze) {
    look(c.yaw);
    EXPECT_EQ(Hits(c.pointer), c.hits) << "gaze at yaw " << c.yaw;
  }

  // A pointer through the camera: where the middle of Near is seen on the screen.
  curve.SetControlMethod(CurvedCanvas::ControlMethod::Mouse);
  look(0);
  auto onScreen = [&](float along) {
    float a = along / units;
    Vector3 v = cam.GetComponent<Camera>()->WorldToViewportPoint({metres * std::sin(a), 0, metres * std::cos(a)});
    return Vector2{v.x * 1080, v.y * 1920};
  };
  EXPECT_EQ(Hits(onScreen(150)), (std::vector<std::string>{"/Arc/Near"}));
  EXPECT_EQ(Hits(centre), (std::vector<std::string>{"/Arc/Middle"}));
  EXPECT_TRUE(Hits(onScreen(75)).empty());  // between Middle and Near

  // Turned round its own centre it shows its back: nothing is hit on a canvas facing away.
  arc.transform().localRotation = Quaternion::Euler({0, 180, 0});
  EXPECT_TRUE(Hits(centre).empty());
  arc.transform().localRotation = {};

  auto& screen = MakeCanvas("Screen");
  screen.transform().sizeDelta = {1080, 1920};
  MakeImage(screen, "Over", {0, 0}, {50, 50});
  EXPECT_EQ(Hits(centre), (std::vector<std::string>{"/Screen/Over", "/Arc/Middle"}));
}

}  // namespace
