/*
 * Checks how orientation requests, auto-rotation flags and the way the device is held combine into
 * the orientation that is drawn. Tests set the static Screen as application code would, and turn
 * the device through HeadlessDevice. The result is read back from Screen, from device.screen() and
 * from the "screen" events in trace. What was asked for and what is drawn are separate values, and
 * the rules between them are the main subject here.
 */
#include <gtest/gtest.h>

#include "platform/device.h"
#include "tests/platform/device/trace_log.h"

using namespace engine;
using device_test::TraceLog;

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  // The sink is attached after the members are built; trace comes before rt, so it is still there
  // when rt is destroyed.
  ScreenTest() { rt.SetTraceSink(&trace); }
  TraceLog trace;
  Runtime rt;
  HeadlessDevice& device = InstallHeadlessDevice();
};

TEST_F(ScreenTest, OrientationAndFlagChangesAreReportedWithTheWholeState) {
  // What a first-time user's launch does: portrait, auto-rotation limited to portrait.
  Screen::SetOrientation(ScreenOrientation::Portrait);
  Screen::SetAutorotateToLandscapeLeft(false);
  Screen::SetAutorotateToLandscapeRight(false);
  Screen::SetAutorotateToLandscapeRight(false);  // no change, no event
  auto ev = trace.Of("screen");
  // One event for the orientation and one for each flag that really changed; the repeated call
  // adds none. The last event also carries the two portrait flags, which nobody touched.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].Str("orientation"), "portrait");
  EXPECT_EQ(ev[2].Str("orientation"), "portrait");
  EXPECT_TRUE(ev[2].Bool("autorotate_portrait"));
  EXPECT_TRUE(ev[2].Bool("autorotate_portrait_upside_down"));
  EXPECT_FALSE(ev[2].Bool("autorotate_landscape_left"));
  EXPECT_FALSE(ev[2].Bool("autorotate_landscape_right"));
  EXPECT_FALSE(Screen::autorotateToLandscapeLeft());
  EXPECT_TRUE(Screen::autorotateToPortrait());
}

TEST_F(ScreenTest, AFixedOrientationDrawsThatWayAndSwapsTheSize) {
  // The size is given for an upright screen; drawing it in landscape swaps the two numbers without
  // another SetSize.
  device.screen().SetSize(1080, 1920);
  EXPECT_EQ(Screen::width(), 1080);
  EXPECT_EQ(Screen::height(), 1920);
  Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(Screen::width(), 1920);
  EXPECT_EQ(Screen::height(), 1080);
  device.SetDeviceOrientation(DeviceOrientation::Portrait);  // a fixed orientation ignores the device
  EXPECT_EQ(device.screen().drawnOrientation(), ScreenOrientation::LandscapeLeft);
  // "drawn" is the orientation in effect, while "orientation" is the one requested.
  EXPECT_EQ(trace.Of("screen").back().Str("drawn"), "landscape-left");
}

TEST_F(ScreenTest, AutoRotationFollowsTheDeviceWhereTheFlagsAllow) {
  // The steps build on each other: where the device's way is flat or forbidden, the expected value
  // is whatever the step before left drawn.
  struct Step {
    DeviceOrientation device;
    ScreenOrientation drawn;
  } steps[] = {
      {DeviceOrientation::LandscapeRight, ScreenOrientation::LandscapeRight},
      {DeviceOrientation::FaceUp, ScreenOrientation::LandscapeRight},              // flat: keeps its way
      {DeviceOrientation::PortraitUpsideDown, ScreenOrientation::LandscapeRight},  // not allowed
      {DeviceOrientation::Portrait, ScreenOrientation::Portrait},
  };
  Screen::SetOrientation(ScreenOrientation::AutoRotation);
  Screen::SetAutorotateToPortraitUpsideDown(false);
  for (auto& s : steps) {
    device.SetDeviceOrientation(s.device);
    EXPECT_EQ(device.screen().drawnOrientation(), s.drawn) << DeviceOrientationName(s.device);
  }
  // Forbidding the way it is drawn turns it to an allowed one.
  device.SetDeviceOrientation(DeviceOrientation::LandscapeLeft);
  // The device is still held landscape left, but that way is now forbidden, so the drawing falls
  // back to portrait without any move of the device.
  Screen::SetAutorotateToLandscapeLeft(false);
  EXPECT_EQ(device.screen().drawnOrientation(), ScreenOrientation::Portrait);
}

TEST_F(ScreenTest, SleepBrightnessAndOrientationNames) {
  Screen::SetSleepTimeout(SleepTimeout::NeverSleep);
  // Above the range, so it is held to 1.0.
  Screen::SetBrightness(1.5f);
  EXPECT_EQ(Screen::sleepTimeout(), -1);
  EXPECT_EQ(Screen::brightness(), 1.0f);
  // The parser takes the dashed names that ScreenOrientationName gives and also the "AutoRotation"
  // spelling; an unknown word gives an empty result, not a default.
  EXPECT_EQ(ParseScreenOrientation("landscape-left"), ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(ParseScreenOrientation("AutoRotation"), ScreenOrientation::AutoRotation);
  EXPECT_FALSE(ParseScreenOrientation("upright"));
  EXPECT_EQ(ScreenOrientationName(ScreenOrientation::PortraitUpsideDown), "portrait-upside-down");
}

}  // namespace
