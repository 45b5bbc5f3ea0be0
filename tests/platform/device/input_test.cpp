/*
 * Checks how input fed to the headless device reaches game code through the static Input calls.
 * What a test feeds waits until the runtime's next step, which turns it into the state of that
 * frame, so the tests follow a pattern of feed, step and read. Presses, held buttons, touches and
 * axes differ in how long they last after that step. Names that are not set up raise an error both
 * when feeding and when reading.
 */
#include <gtest/gtest.h>

#include "platform/device.h"

using namespace engine;

namespace {

class InputTest : public ::testing::Test {
 protected:
  Runtime rt;
  HeadlessDevice& device = InstallHeadlessDevice();
  // Both references point into the installed device, so device has to be declared before in.
  InputState& in = device.input();
};

TEST_F(InputTest, APressedButtonIsDownForExactlyOneFrameThenUp) {
  in.FeedPress("Fire1");
  EXPECT_FALSE(Input::GetButtonDown("Fire1"));  // the next frame, not now
  rt.Step();
  EXPECT_TRUE(Input::GetButtonDown("Fire1"));
  EXPECT_TRUE(Input::GetButton("Fire1"));
  EXPECT_FALSE(Input::GetButtonUp("Fire1"));
  EXPECT_FALSE(Input::GetButtonDown("Fire2"));
  rt.Step();
  EXPECT_FALSE(Input::GetButtonDown("Fire1"));
  EXPECT_FALSE(Input::GetButton("Fire1"));
  // The release gets a frame of its own, so one FeedPress spans two steps: down in the first, up
  // in the second.
  EXPECT_TRUE(Input::GetButtonUp("Fire1"));
  rt.Step();
  EXPECT_FALSE(Input::GetButtonUp("Fire1"));
}

TEST_F(InputTest, ComponentsOfTheFrameSeeThePress) {
  struct Watcher : Component {
    std::vector<int64_t> downs;
    void Update() override {
      if (Input::GetButtonDown("Fire1")) downs.push_back(Time::frameCount());
    }
  };
  auto& w = rt.CreateScene("S").CreateRoot("W").AddComponent<Watcher>();
  rt.RunFrames(3);
  in.FeedPress("Fire1");
  rt.RunFrames(5);
  // The first three frames run without the press. It is fed after frame 3, so Update sees it in
  // frame 4 and in none of the four frames that follow.
  EXPECT_EQ(w.downs, std::vector<int64_t>{4});
}

TEST_F(InputTest, HeldButtonsAndMouseButtonsAlsoDriveTheirNamedButtons) {
  in.FeedButtonHeld("Jump", true);
  rt.Step();
  EXPECT_TRUE(Input::GetButtonDown("Jump"));
  rt.RunFrames(3);
  EXPECT_TRUE(Input::GetButton("Jump"));
  EXPECT_FALSE(Input::GetButtonDown("Jump"));
  // A held button stays down until it is fed as released, unlike FeedPress, which lets go by
  // itself after one frame.
  in.FeedButtonHeld("Jump", false);
  rt.Step();
  EXPECT_TRUE(Input::GetButtonUp("Jump"));

  in.FeedMousePress(0);
  rt.Step();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetButtonDown("Fire1"));  // the primary button is Fire1
  in.FeedMousePress(1);
  rt.Step();
  EXPECT_TRUE(Input::GetButtonDown("Fire2"));
  EXPECT_FALSE(Input::GetButtonDown("Fire1"));
}

TEST_F(InputTest, TouchesGoThroughTheirPhasesAndTheFirstIsTheMouse) {
  // 7 is the identifier that ties the begin, move and end together. Reading goes by index instead,
  // so this touch is GetTouch(0).
  in.FeedTouchBegin(7, {100, 200});
  rt.Step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::mousePosition(), (Vector3{100, 200, 0}));
  rt.Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  in.FeedTouchMove(7, {130, 190});
  rt.Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  // The delta is taken from the previous position: 130 - 100 = 30 and 190 - 200 = -10.
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{30, -10}));
  EXPECT_TRUE(Input::GetMouseButton(0));
  in.FeedTouchEnd(7);
  rt.Step();
  // An ended touch is still listed for one frame, so that game code can see the Ended phase, and
  // is gone in the next.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  rt.Step();
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, AxesTakeEffectNextFrameAndStay) {
  in.FeedAxis("Horizontal", 0.5f);
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0);
  rt.Step();
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0.5f);
  // An axis keeps its value until it is fed again, with no drift back to zero.
  rt.RunFrames(10);
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0.5f);
  EXPECT_EQ(Input::GetAxis("Mouse Y"), 0);
}

TEST_F(InputTest, NamesThatAreNotSetUpAreErrorsListingTheNames) {
  try {
    Input::GetButtonDown("Fire9");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "Input: the button \"Fire9\" is not set up; the buttons are \"Fire1\", \"Fire2\", \"Fire3\", "
                 "\"Jump\", \"Submit\", \"Cancel\"");
  }
  // Button names are case sensitive: "Fire1" exists, "fire1" does not.
  EXPECT_THROW(in.FeedPress("fire1"), Error);
  EXPECT_THROW(Input::GetAxis("Mouse Z"), Error);
  EXPECT_THROW(in.FeedAxis("Mouse Z", 1), Error);
  EXPECT_THROW(Input::GetMouseButton(3), Error);
}

TEST_F(InputTest, DeviceOrientationNamesAndTheCursor) {
  struct Case {
    const char* name;
    DeviceOrientation o;
  } cases[] = {{"portrait", DeviceOrientation::Portrait},
               {"portrait-upside-down", DeviceOrientation::PortraitUpsideDown},
               {"landscape-left", DeviceOrientation::LandscapeLeft},
               {"landscape-right", DeviceOrientation::LandscapeRight},
               {"face-up", DeviceOrientation::FaceUp},
               {"face-down", DeviceOrientation::FaceDown},
               {"FaceDown", DeviceOrientation::FaceDown}};
  // The last row shows that the enumerator's spelling is accepted as well as the hyphenated one,
  // which is the form DeviceOrientationName writes.
  for (auto& c : cases) {
    auto o = ParseDeviceOrientation(c.name);
    ASSERT_TRUE(o) << c.name;
    EXPECT_EQ(*o, c.o);
    device.SetDeviceOrientation(*o);
    EXPECT_EQ(Input::deviceOrientation(), c.o);
  }
  EXPECT_EQ(DeviceOrientationName(DeviceOrientation::LandscapeRight), "landscape-right");
  EXPECT_FALSE(ParseDeviceOrientation("sideways"));

  Cursor::SetLockState(CursorLockMode::Locked);
  Cursor::SetVisible(false);
  EXPECT_EQ(Cursor::lockState(), CursorLockMode::Locked);
  EXPECT_FALSE(Cursor::visible());
}

}  // namespace
