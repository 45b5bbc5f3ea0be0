// VR viewer mode: the switch from the flat view, the XR start, the gaze pointer and its dwell,
// re-centring and the roll of the viewer.
#include "platform/curved_canvas.h"
#include "platform/device.h"
#include "platform/xr.h"
#include "tests/delivery/delivery_fixture.h"
#include "viewer/CardboardStartup2.h"
#include "viewer/CatalogViewer.h"
#include "viewer/EyeRaycaster.h"
#include "viewer/HeadSetRotDetector.h"
#include "viewer/Tips.h"
#include "viewer/TouchPadAction.h"

namespace viewer_test {
namespace {

using delivery_test::DeliveryFixture;

// Both services are replaced by headless ones before a test body runs, so orientation, head pose,
// buttons and the XR loader are all set from code.
class ViewerTest : public DeliveryFixture {
 protected:
  ViewerTest() {
    device = &engine::InstallHeadlessDevice();
    xr = &engine::InstallHeadlessXR();
  }
  // This body runs before the base fixture's destructor, so both services are already uninstalled
  // when DeliveryFixture is torn down.
  ~ViewerTest() override {
    engine::XRService::Install(nullptr);
    engine::DeviceService::Install(nullptr);
  }
  engine::HeadlessDevice* device = nullptr;
  // Points to the XR installed last; a test that installs another must assign it again, as the XR
  // start test does.
  engine::HeadlessXR* xr = nullptr;
};

class CatalogViewerTest : public ViewerTest {
 protected:
  // Builds the scene with every object CatalogViewer refers to and then runs one frame. Start and
  // the first Update happen in that frame, so the store, the orientation and tipsShown must be set
  // before the call.
  void Make() {
    auto& scene = rt.CreateScene("CatalogViewer");
    auto& app = scene.CreateRoot("App");
    v = &app.AddComponent<CatalogViewer>();
    auto obj = [&](const char* name, bool on) {
      auto& o = scene.CreateRoot(name);
      o.SetActive(on);
      return &o;
    };
    v->warningUI = obj("Warning", false);
    v->warningUILand = obj("WarningLand", false);
    v->GuideUI = obj("Guide", false);
    v->xrInitObject = obj("XRInit", false);
    // The startup component sits on an inactive object, so XR does not start until GVRcardset
    // shows that object.
    v->xrInitObject->AddComponent<CardboardStartup2>();
    v->GVRcamera = obj("GVRCamera", false);
    v->EyeRaycasterObject = obj("Gaze", false);
    v->NormalCamera = obj("NormalCamera", true);
    v->cardboardIcon = obj("Icon", true);
    v->invertedCardboardIcon = obj("IconInverted", false);
    v->AllsceneObj = obj("All", true);
    v->curvedUISettings.push_back(&v->AllsceneObj->AddComponent<engine::CurvedCanvas>());
    // tipsShown decides whether GVRcardset finds the tips active and advances them.
    v->tipGO = obj("Tips", tipsShown);
    auto& tips = app.AddComponent<Tips>();
    tips.isCatalogViewer = false;
    tips.nextBtn = obj("Next", true);
    tips.tipNumsArr = {1};
    v->tips = &tips;
    rt.Step();
  }
  float Yaw() const { return v->AllsceneObj->transform().eulerAngles().y; }
  bool InVR() const { return v->GVRcamera->activeSelf(); }

  CatalogViewer* v = nullptr;
  bool tipsShown = false;
};

TEST_F(CatalogViewerTest, UprightPhoneKeepsTheFlatViewAndTheGuide) {
  Make();
  // Ten seconds is well past the 3 second delay, so a switch scheduled by mistake while upright
  // would show up here.
  rt.RunSeconds(10);
  EXPECT_TRUE(v->warningUI->activeSelf());
  EXPECT_TRUE(v->GuideUI->activeSelf());
  EXPECT_FALSE(InVR());
  EXPECT_TRUE(xr->calls().empty()) << "no XR is started in the flat view";
}

// The screen ends up in landscape left for both turns; only the stored flag, the icon and the yaw
// of the scene tell them apart: a right turn gives 1 and 180 degrees, a left turn 0 and 0.
TEST_F(CatalogViewerTest, TurningToLandscapeEntersVRThreeSecondsLater) {
  struct Case {
    engine::DeviceOrientation turn;
    int right;
    float yaw;
  } cases[] = {{engine::DeviceOrientation::LandscapeRight, 1, 180}, {engine::DeviceOrientation::LandscapeLeft, 0, 0}};
  for (auto& c : cases) {
    // The first round leaves isVRPlatform at 1, which would make the second round's Start enter VR
    // at once and skip the turn under test.
    store().DeleteAll();
    // Back to upright before Make, whose own frame would otherwise already see the landscape left
    // by the previous round.
    device->SetDeviceOrientation(engine::DeviceOrientation::Portrait);
    Make();
    device->SetDeviceOrientation(c.turn);
    rt.Step();
    EXPECT_TRUE(v->warningUILand->activeSelf());
    EXPECT_FALSE(v->warningUI->activeSelf());
    // The default of -1 tells a key that was never written from a stored 0.
    EXPECT_EQ(store().GetInt("LandscapeRightVR", -1), c.right);
    EXPECT_EQ(v->invertedCardboardIcon->activeSelf(), c.right == 1);
    EXPECT_EQ(engine::Screen::orientation(), engine::ScreenOrientation::LandscapeLeft);
    EXPECT_TRUE(engine::Screen::autorotateToLandscapeLeft());
    EXPECT_FALSE(engine::Screen::autorotateToLandscapeRight() || engine::Screen::autorotateToPortrait());
    // 2.9 and then 3.1 seconds bracket the delay of 3 seconds from both sides.
    rt.RunSeconds(2.9);
    EXPECT_FALSE(InVR());
    rt.RunSeconds(0.2);
    EXPECT_TRUE(InVR());
    EXPECT_NEAR(Yaw(), c.yaw, 0.01);
    EXPECT_FALSE(v->NormalCamera->activeSelf());
    EXPECT_TRUE(v->EyeRaycasterObject->activeSelf());
    EXPECT_EQ(v->curvedUISettings[0]->controlMethod(), engine::CurvedCanvas::ControlMethod::Gaze);
    EXPECT_EQ(store().GetInt("isVRPlatform"), 1);
  }
}

// The stored keys alone lead Start into GVRcardset, with no turn of the phone and no delay.
TEST_F(CatalogViewerTest, ReturningFromAContentEntersVRInTheFirstFrame) {
  store().SetInt("isVRPlatform", 1);
  store().SetInt("LandscapeRightVR", 1);
  Make();  // held upright: the orientation is not looked at
  EXPECT_TRUE(InVR());
  EXPECT_NEAR(Yaw(), 180, 0.01);
  EXPECT_FALSE(v->warningUI->activeSelf());
  EXPECT_EQ(v->tips->curTipBundle, 0) << "tips that are not showing do not advance";
  // XR comes up in a coroutine begun by the object just shown, so it gets a few frames before it
  // is checked.
  rt.RunSeconds(0.2);
  EXPECT_TRUE(xr->subsystemsRunning());
}

TEST_F(CatalogViewerTest, TipsThatAreShowingAdvanceWhenVRStarts) {
  store().SetInt("isVRPlatform", 1);
  // Must precede Make, which copies it into the active state of the tips object.
  tipsShown = true;
  Make();
  EXPECT_FALSE(v->tips->nextBtn->activeSelf()) << "the bundle plays";
}

// Runs the start once with a loader and once without: the log lines and the running state differ,
// while the screen settings and the scan of an unknown viewer are the same.
TEST_F(ViewerTest, XRStartLogsEachStepAndTheViewersButtonsWork) {
  for (bool available : {true, false}) {
    // A fresh XR for each round, so the second does not inherit running subsystems or saved
    // parameters from the first.
    xr = &engine::InstallHeadlessXR();
    xr->SetLoaderAvailable(available);
    xr->SetDeviceParamsSaved(false);
    // The counts below are exact, so lines of the previous round must go.
    logs.clear();
    auto& o = rt.CreateScene("CatalogViewer").CreateRoot("XR");
    o.AddComponent<CardboardStartup2>();
    rt.RunSeconds(0.2);
    EXPECT_EQ(LogCount("Initializing XR..."), 1);
    EXPECT_EQ(LogCount("Starting XR..."), available ? 1 : 0);
    EXPECT_EQ(LogCount("Initializing XR Failed. Check Editor or Player log for details."), available ? 0 : 1);
    EXPECT_EQ(xr->subsystemsRunning(), available);
    EXPECT_EQ(engine::Screen::sleepTimeout(), engine::SleepTimeout::NeverSleep);
    EXPECT_EQ(engine::Screen::brightness(), 1.0f);
    EXPECT_TRUE(xr->IsDeviceParamsSaved()) << "a viewer without parameters is scanned";
  }
  // This is the XR of the last round, whose loader failed: the close button has to quit even when
  // XR never ran.
  xr->PressCloseButton();
  rt.RunFrames(2);
  EXPECT_TRUE(rt.quitting());
}

// A canvas over the whole portrait screen with two buttons; the first lies under the centre.
class GazeTest : public ViewerTest {
 protected:
  // Counts clicks on the button's own object, so ClicksOf can look the number up from the object
  // alone.
  struct Clicks : engine::Component {
    int n = 0;
  };
  // Being a Selectable lets the gaze find it; handling drags but not clicks sends
  // EyeRaycaster::Update into its drag branch.
  struct Slider : engine::Selectable, engine::IDragHandler {
    int drags = 0;
    void OnDrag(engine::PointerEventData&) override { ++drags; }
  };
  // Leaves A under the gaze with a dwell time of 1 second, each progress value recorded and the XR
  // display running.
  GazeTest() {
    auto& scene = rt.CreateScene("CatalogViewer");
    canvas = &scene.CreateRoot("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->transform().sizeDelta = {1080, 1920};
    a = Button("A", {0, 0});
    b = Button("B", {300, 600});
    auto& g = scene.CreateRoot("Gaze");
    gaze = &g.AddComponent<EyeRaycaster>();
    gaze->m_loadingTime = 1;
    gaze->m_onLoad.AddListener([this](float p) { progress.push_back(p); });
    xr->SetLoaderAvailable(true);
    engine::XRManager::InitializeLoader();
    // The gaze is already active in these two frames, so the dwell on A may start up to 2/30 of a
    // second early. The tests leave room for that: 0.9 seconds more still stays below 1.
    rt.RunFrames(2);
    engine::XRManager::StartSubsystems();
  }
  engine::GameObject* Button(const char* name, engine::Vector2 at) {
    auto& o = canvas->CreateChild(name);
    o.transform().anchoredPosition = at;
    o.transform().sizeDelta = {200, 200};
    // The image is what the ray hits; the cover in a later test blocks the gaze with an image
    // alone.
    o.AddComponent<engine::Image>();
    auto& c = o.AddComponent<Clicks>();
    // The capture refers to the component itself, which lives on the same object as the button,
    // not to a local of this function.
    o.AddComponent<engine::Button>().onClick.AddListener([&c] { ++c.n; });
    return &o;
  }
  int ClicksOf(engine::GameObject* o) { return o->GetComponent<Clicks>()->n; }
  void MoveTo(engine::GameObject* o, engine::Vector2 at) { o->transform().anchoredPosition = at; }

  engine::GameObject *canvas = nullptr, *a = nullptr, *b = nullptr;
  EyeRaycaster* gaze = nullptr;
  std::vector<float> progress;
};

TEST_F(GazeTest, ADwellClicksOnceAndTheNextClickNeedsTheGazeToLeaveAndComeBack) {
  rt.RunSeconds(0.9);
  EXPECT_EQ(ClicksOf(a), 0);
  EXPECT_TRUE(a->GetComponent<engine::Button>()->isPointerInside());
  // The gaze stays on A for three more dwell times, yet the count stays at 1 because the clicked
  // control is excluded.
  rt.RunSeconds(3);
  EXPECT_EQ(ClicksOf(a), 1);
  // Away to empty space and back.
  MoveTo(a, {0, 600});
  // One frame with nothing under the gaze is enough to lift the exclusion of A.
  rt.Step();
  MoveTo(a, {0, 0});
  rt.RunSeconds(1.1);
  EXPECT_EQ(ClicksOf(a), 2);
  ASSERT_FALSE(progress.empty());
  // The click comes on the first frame past the dwell time, so the last value may overshoot by one
  // frame: 31/30 is about 1.033, under the limit of 1.05.
  EXPECT_LE(*std::max_element(progress.begin(), progress.end()), 1.05f);
}

// 0.6 seconds on A and 0.6 on B would exceed the dwell time if they were added up. B alone stands
// at about 0.63 then and passes 1 only with the last 0.5.
TEST_F(GazeTest, MovingToAnotherButtonStartsTheDwellAgain) {
  rt.RunSeconds(0.6);
  MoveTo(a, {0, -600});
  MoveTo(b, {0, 0});
  rt.Step();
  // Selecting B resets the elapsed time, and the same frame then adds its 1/30 of a second.
  EXPECT_EQ(progress.back(), 1.0f / 30 / 1.0f) << "progress restarted on B";
  rt.RunSeconds(0.6);
  EXPECT_EQ(ClicksOf(a) + ClicksOf(b), 0);
  rt.RunSeconds(0.5);
  EXPECT_EQ(ClicksOf(b), 1);
  EXPECT_EQ(ClicksOf(a), 0);
}

// The cover has no Selectable on it or on its parent, so the gaze selects nothing, although A lies
// right behind it.
TEST_F(GazeTest, OnlyTheNearestElementCounts) {
  auto& cover = canvas->CreateChild("Cover");  // drawn after A, so nearer
  cover.transform().sizeDelta = {400, 400};
  cover.AddComponent<engine::Image>();
  rt.RunSeconds(2);
  EXPECT_EQ(ClicksOf(a), 0);
  // A hit without a control clears the selection on every frame, and each time reports a progress
  // of 0.
  EXPECT_EQ(progress.back(), 0.0f);
}

TEST_F(GazeTest, ASliderIsDraggedEveryFrameOnceTheDwellIsOver) {
  MoveTo(a, {0, 600});
  auto& s = canvas->CreateChild("Slider");
  s.transform().sizeDelta = {200, 200};
  s.AddComponent<engine::Image>();
  auto& slider = s.AddComponent<Slider>();
  // One second of dwell and ten more frames. Rounding decides whether dragging begins on frame 30
  // or 31, hence a range around 10 instead of an exact count.
  rt.RunSeconds(1.0 + 10.0 / 30);
  EXPECT_GE(slider.drags, 8);
  EXPECT_LE(slider.drags, 11);
}

// First a dwell time of 0, which must not divide by zero, then an object destroyed halfway through
// its dwell.
TEST_F(GazeTest, DwellTimeZeroClicksAtOnceAndAFreedTargetIsForgotten) {
  gaze->m_loadingTime = 0;
  rt.Step();
  EXPECT_EQ(ClicksOf(a), 1);
  EXPECT_EQ(progress.back(), 0.0f) << "reset after the click";
  // Dividing by a dwell time of 0 would have put an infinite value in this list.
  EXPECT_TRUE(std::all_of(progress.begin(), progress.end(), [](float p) { return std::isfinite(p); }));
  gaze->m_loadingTime = 1;
  MoveTo(a, {0, 600});
  MoveTo(b, {0, 0});
  rt.RunSeconds(0.5);
  // Confirms that B really is held when it is destroyed; otherwise the null check below would
  // prove nothing.
  ASSERT_EQ(gaze->m_currentSelectable, b);
  engine::Destroy(*b);
  rt.Step();
  EXPECT_EQ(gaze->m_currentSelectable, nullptr);
  rt.RunSeconds(2);  // nothing under the gaze any more, and nothing freed is touched
  EXPECT_EQ(gaze->m_currentSelectable, nullptr);
}

TEST_F(GazeTest, WithoutARunningXRDisplayTheGazeAimsAtTheScreenCentre) {
  engine::XRManager::StopSubsystems();  // as when the loader failed
  EXPECT_EQ(engine::XRSettings::eyeTextureWidth(), 0);
  // Without an eye texture the 1080 by 1920 screen is halved instead, which gives 540 and 960 and
  // still hits A.
  EXPECT_EQ(EyeRaycaster::PointerPosition(), (engine::Vector2{540, 960}));
  rt.RunSeconds(1.1);
  EXPECT_EQ(ClicksOf(a), 1);
}

class HeadTest : public ViewerTest {
 protected:
  HeadTest() {
    auto& scene = rt.CreateScene("CatalogViewer");
    cam = &scene.CreateRoot("VRCamera");
    cam->AddComponent<engine::Camera>().isMain = true;
    all = &scene.CreateRoot("All");
    // The camera and the scene root are assigned before the first frame, so the component already
    // has them when it starts.
    pad = &scene.CreateRoot("Pad").AddComponent<TouchPadAction>();
    pad->camplayer = cam;
    pad->sceneAllObjects = all;
    rt.Step();
  }
  void Look(float yaw, float pitch) { device->SetHeadPose(yaw, pitch, 0); }
  // The press is only queued by the feed; the frame after it lets the component act on it.
  void Press() {
    device->input().FeedPress("Fire1");
    rt.Step();
  }
  float Yaw() const { return all->transform().eulerAngles().y; }
  engine::GameObject *cam = nullptr, *all = nullptr;
  TouchPadAction* pad = nullptr;
};

// The yaw follows the head while the pitch goes from 0 to 60 without effect. A head yaw of -20
// reads back as 340, since angles come back in the range from 0 to 360.
TEST_F(HeadTest, RecentringTurnsTheSceneByTheHorizontalTurnOnly) {
  Look(30, 0);
  Press();
  EXPECT_NEAR(Yaw(), 30, 0.05);
  Look(30, 60);  // looking down
  Press();
  EXPECT_NEAR(Yaw(), 30, 0.05) << "looking down does not turn the scene";
  Look(-20, 60);
  Press();
  EXPECT_NEAR(Yaw(), 340, 0.05);
}

// The head stays at yaw 0, so the 180 comes from the stored flag alone. A half turn added again by
// the second press would read back as 0.
TEST_F(HeadTest, TheFirstRecentringInLandscapeRightAddsAHalfTurn) {
  store().SetInt("LandscapeRightVR", 1);
  Press();
  EXPECT_NEAR(Yaw(), 180, 0.05);
  Press();
  EXPECT_NEAR(Yaw(), 180, 0.05);
}

TEST_F(HeadTest, ObjectsTurnUpsideDownOnlyBeyondNinetyDegreesOfRoll) {
  auto& d = rt.activeScene()->CreateRoot("Roll").AddComponent<HeadSetRotDetector>();
  d.vrcamera = cam;
  auto& inner = rt.activeScene()->CreateRoot("Inner");
  // The null entry checks that unset slots in the list are skipped.
  d.innerObject = {&inner, nullptr};
  // Start takes the camera's up direction as the reference in this frame, so the head must still
  // be upright here.
  rt.Step();
  struct Case {
    float roll;
    // Exactly 90 degrees still counts as upright and 91 does not; the sign of the roll makes no
    // difference.
    float z;
  } cases[] = {{0, 0}, {90, 0}, {91, 180}, {-91, 180}, {179, 180}, {-45, 0}};
  for (auto& c : cases) {
    device->SetHeadPose(0, 0, c.roll);
    rt.Step();
    EXPECT_NEAR(inner.transform().localEulerAngles().z, c.z, 0.01) << c.roll;
  }
}

}  // namespace
}  // namespace viewer_test
