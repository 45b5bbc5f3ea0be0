// Head and hand input inside a content: the gaze trigger of the hidden menu, the flat view's
// look-and-move controller, and the switch of a content scene to the viewer's layout.
#include <gtest/gtest.h>

#include "platform/curved_canvas.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/local_store.h"
#include "platform/xr.h"
#include "playback/Main_content.h"
#include "viewer/ContentVRMode.h"
#include "viewer/DemoPlayerController.h"
#include "viewer/RaycastFormenu.h"

namespace {

// These tests run the engine frame by frame with headless services and assert on component state.
// The base fixture installs an in-memory store, a headless device and a headless XR, then makes
// one scene; derived fixtures add the objects and components under test. A test feeds head poses,
// axes, touches or stored settings, advances the runtime, and reads back what the components did.
// Input takes effect in the frames that follow it, so stepping comes between feeding and checking.
class ContentInputTest : public ::testing::Test {
 protected:
  ContentInputTest() {
    rt.SetLogOutput(nullptr);
    engine::LocalStore::Install(engine::MakeMemoryStore());
    device = &engine::InstallHeadlessDevice();
    xr = &engine::InstallHeadlessXR();
    scene = &rt.CreateScene("WardRound");
  }
  // The body runs before the members are destroyed, so the services are uninstalled while the
  // runtime still exists, and the next test installs its own.
  ~ContentInputTest() override {
    engine::XRService::Install(nullptr);
    engine::DeviceService::Install(nullptr);
    engine::LocalStore::Install(nullptr);
  }
  // The collider keeps its default size unless the caller sets one through the returned object, as
  // for the wall and the ground.
  engine::GameObject& Box(const char* name, engine::Vector3 at) {
    auto& o = scene->CreateRoot(name);
    o.transform().localPosition = at;
    o.AddComponent<engine::BoxCollider>();
    return o;
  }

  engine::Runtime rt;
  engine::HeadlessDevice* device = nullptr;
  engine::HeadlessXR* xr = nullptr;
  engine::Scene* scene = nullptr;
};

// The camera looks ahead; the trigger lies low in front, a wall to the right.
class MenuTriggerTest : public ContentInputTest {
 protected:
  // Two RaycastFormenu components take part: the camera's has a controller and a camera and does
  // the checking, while the trigger's gets neither and just marks its box.
  MenuTriggerTest() {
    auto& logic = scene->CreateRoot("Logic");
    logic.SetActive(false);  // the controller's own start needs a whole content
    main = &logic.AddComponent<Main_content>();
    menu = &scene->CreateRoot("HiddenMenu");
    menu->SetActive(false);
    main->hiddenMenu = menu;
    auto& camObj = scene->CreateRoot("GVRCamera");
    camObj.AddComponent<engine::Camera>().isMain = true;
    check = &camObj.AddComponent<RaycastFormenu>();
    check->mainscript = main;
    check->cam = camObj.GetComponent<engine::Camera>();
    // The trigger is one unit down and one ahead of the camera at the origin, so a pitch of 45
    // meets its centre: positive pitch looks down. The wall spans x from 2.5 to 3.5, so a yaw of
    // 90 meets it.
    marker = &Box("Trigger", {0, -1, 1}).AddComponent<RaycastFormenu>();
    Box("Wall", {3, 0, 0}).GetComponent<engine::BoxCollider>()->size = {1, 4, 4};
  }
  void Look(float yaw, float pitch) { device->SetHeadPose(yaw, pitch, 0); }
  bool MenuShown() const { return menu->activeSelf(); }

  Main_content* main = nullptr;
  engine::GameObject* menu = nullptr;
  RaycastFormenu *check = nullptr, *marker = nullptr;
};

// The checks fall at 0.45 s and 0.55 s, on either side of the half second.
TEST_F(MenuTriggerTest, TheFirstCheckWaitsHalfASecondThenEveryFrameChecks) {
  Look(0, 45);
  rt.RunSeconds(0.45);
  EXPECT_FALSE(MenuShown()) << "no check before half a second";
  rt.RunSeconds(0.1);
  EXPECT_TRUE(MenuShown());
  // From now on each frame checks: one frame on the wall closes it, one on the trigger opens it.
  Look(90, 0);
  rt.Step();
  EXPECT_FALSE(MenuShown());
  Look(0, 45);
  rt.Step();
  EXPECT_TRUE(MenuShown());
  EXPECT_GT(check->ti, 0.6f) << "ti keeps growing";
  EXPECT_EQ(marker->ti, 0.0f) << "the trigger's own marker checks nothing";
  EXPECT_TRUE(marker->isMarker());
}

TEST_F(MenuTriggerTest, NothingChangesWithoutAHitOrWhileTheVideoRestarts) {
  // Where something is hit, shownBefore is the opposite of what that hit normally sets, so a
  // wrongly ignored or wrongly obeyed hit shows. Looking at nothing is tried from both states.
  struct Case {
    const char* what;
    float yaw, pitch;
    bool restarting, shownBefore, shownAfter;
  } cases[] = {
      {"trigger", 0, 45, false, false, true},
      {"elsewhere", 90, 0, false, true, false},
      {"nothing hit keeps it shown", 0, 0, false, true, true},
      {"nothing hit keeps it hidden", 0, -45, false, false, false},
      {"trigger while restarting", 0, 45, true, false, false},
      {"elsewhere while restarting", 90, 0, true, true, true},
  };
  // Uses up the initial wait; otherwise the first cases would end before any check ran.
  rt.RunSeconds(0.5);
  for (auto& c : cases) {
    menu->SetActive(c.shownBefore);
    main->isRestartingVideo = c.restarting;
    Look(c.yaw, c.pitch);
    rt.RunFrames(3);
    EXPECT_EQ(MenuShown(), c.shownAfter) << c.what;
  }
}

class DemoPlayerTest : public ContentInputTest {
 protected:
  // The ground's top face is at y = -1 (centre -1.5, height 1).
  DemoPlayerTest() {
    body = &scene->CreateRoot("Main Camera");
    body->AddComponent<engine::Camera>().isMain = true;
    body->AddComponent<engine::CharacterController>();
    Box("Ground", {0, -1.5f, 0}).GetComponent<engine::BoxCollider>()->size = {100, 1, 100};
    body->transform().SetLocalEulerAngles({-10, 30, 0});  // looking up a little, to the right
    player = &body->AddComponent<DemoPlayerController>();
    player->mainCamera = body->GetComponent<engine::Camera>();
    // Lets the controller take its starting angles from the body before a test feeds input.
    rt.Step();
  }
  engine::Vector3 Euler() const { return body->transform().localEulerAngles(); }
  engine::GameObject* body = nullptr;
  DemoPlayerController* player = nullptr;
};

// An axis unit turns two degrees: 5 takes the yaw from 30 to 40, and -1 on the reversed vertical
// axis takes the pitch from -10 to -8.
TEST_F(DemoPlayerTest, StartsWhereTheCameraLooksAndThePitchStopsAtEighty) {
  EXPECT_NEAR(player->rotationX, -10, 0.01);
  EXPECT_NEAR(player->rotationY, 30, 0.01);
  device->input().FeedAxis("Mouse X", 5);
  device->input().FeedAxis("Mouse Y", -1);
  rt.Step();
  EXPECT_NEAR(player->rotationY, 40, 0.01);
  EXPECT_NEAR(player->rotationX, -8, 0.01) << "the pointer down looks down";
  // A fed axis holds its value over later frames, so without this the yaw would go on turning and
  // miss the 40 checked at the end.
  device->input().FeedAxis("Mouse X", 0);
  device->input().FeedAxis("Mouse Y", -100);
  rt.RunFrames(5);
  EXPECT_EQ(player->rotationX, 80);
  EXPECT_NEAR(Euler().x, 80, 0.01);
  device->input().FeedAxis("Mouse Y", 100);
  rt.RunFrames(5);
  EXPECT_EQ(player->rotationX, -80);
  // Euler angles read back from 0 to 360, so a pitch of -80 appears as 280.
  EXPECT_NEAR(Euler().x, 280, 0.01);
  EXPECT_NEAR(Euler().y, 40, 0.01);
}

// The axis holds 10, worth 20 degrees a frame. The first frame must ignore it and leave 30; the
// next reaches 50.
TEST_F(DemoPlayerTest, ATouchsFirstFrameDoesNotTurn) {
  device->input().FeedAxis("Mouse X", 10);
  device->input().FeedTouchBegin(0, {500, 500});
  rt.Step();
  EXPECT_NEAR(player->rotationY, 30, 0.01) << "the frame the touch began";
  device->input().FeedTouchMove(0, {520, 500});
  rt.Step();
  EXPECT_NEAR(player->rotationY, 50, 0.01) << "the drag that follows";
}

TEST_F(DemoPlayerTest, WalkingLooksWhereTheCameraTurnsButStaysOnTheGround) {
  device->input().FeedAxis("Mouse Y", 100);  // looking steeply up
  device->input().FeedAxis("Vertical", 1);
  rt.Step();
  device->input().FeedAxis("Mouse Y", 0);
  // Measured after the first step, when the pitch has already reached -80, so the whole second is
  // walked at one angle.
  engine::Vector3 from = body->transform().position();
  rt.RunSeconds(1);
  engine::Vector3 to = body->transform().position();
  EXPECT_NEAR(to.y, from.y, 0.01) << "no climbing into the sky";
  // Forward at a yaw of 30 degrees, slowed by the pitch of 80 whose vertical part is dropped.
  float run = std::hypot(to.x - from.x, to.z - from.z);
  // About 0.87 units; a walk that ignored the pitch would cover 5.
  EXPECT_NEAR(run, 5 * std::cos(80 * 3.14159265f / 180), 0.1);
  // Yaw 0 faces +z, hence x before z in atan2.
  EXPECT_NEAR(std::atan2(to.x - from.x, to.z - from.z) * 180 / 3.14159265f, 30, 1);
}

// A content scene's flat objects and viewer objects, and its curved canvas.
class ContentVRModeTest : public ContentInputTest {
 protected:
  // Called by each test rather than from a constructor, because the stored mode and the XR state
  // must be set before the component's first frame, which the closing step runs.
  void Make() {
    auto& app = scene->CreateRoot("App");
    mode = &app.AddComponent<ContentVRMode>();
    flat = &scene->CreateRoot("Main Camera");
    rig = &scene->CreateRoot("GVRCamera");
    rig->SetActive(false);
    init = &scene->CreateRoot("XRInit");
    init->SetActive(false);
    canvas = &scene->CreateRoot("Canvas").AddComponent<engine::CurvedCanvas>();
    mode->flatObjects = {flat};
    mode->vrObjects = {rig};
    mode->xrInitObject = init;
    mode->curvedCanvases = {canvas};
    rt.Step();
  }
  // Both halves must have switched; a scene with both views on, or neither, does not count.
  bool InVR() const { return rig->activeSelf() && !flat->activeSelf(); }
  ContentVRMode* mode = nullptr;
  engine::GameObject *flat = nullptr, *rig = nullptr, *init = nullptr;
  engine::CurvedCanvas* canvas = nullptr;
};

TEST_F(ContentVRModeTest, TheFlatViewStaysAsMadeOutsideVR) {
  engine::LocalStore::Get().SetInt("isVRPlatform", 0);
  Make();
  EXPECT_FALSE(rig->activeSelf());
  EXPECT_TRUE(flat->activeSelf());
  EXPECT_EQ(canvas->controlMethod(), engine::CurvedCanvas::ControlMethod::Mouse);
}

// Nothing is stored here, so running XR alone must bring the viewer's layout. The loader is made
// available before it is initialized, and frames pass before the subsystems start.
TEST_F(ContentVRModeTest, RunningXROrTheStoredVRModeOpenTheViewersLayout) {
  xr->SetLoaderAvailable(true);
  engine::XRManager::InitializeLoader();
  rt.RunFrames(2);
  engine::XRManager::StartSubsystems();
  Make();
  EXPECT_TRUE(InVR());
  EXPECT_FALSE(init->activeSelf()) << "XR runs already";
  EXPECT_EQ(canvas->controlMethod(), engine::CurvedCanvas::ControlMethod::Gaze);
}

// The reverse case: the stored mode is set but XR was never started, so the XRInit object must be
// switched on as well.
TEST_F(ContentVRModeTest, TheStoredVRModeStartsXRWhenItDoesNotRun) {
  engine::LocalStore::Get().SetInt("isVRPlatform", 1);
  Make();
  EXPECT_TRUE(InVR());
  EXPECT_TRUE(init->activeSelf());
}

}  // namespace
