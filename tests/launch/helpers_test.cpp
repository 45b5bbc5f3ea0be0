/*
 * Checks small launch helpers on runtimes built in code, without scene files: active flags and
 * alpha fades over groups of objects, the language and caption options, the landscape state, and
 * the frame settings with the cleanup at quit. The options are static and the device service is
 * global, so both outlive a test's Runtime. The tests that change them put them back by hand as
 * their last step.
 */
#include <gtest/gtest.h>

#include "launch/CustomFunction.h"
#include "launch/KillAllCoroutineWithQuit.h"
#include "launch/OrientCheck.h"
#include "launch/StaticValors.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/widgets.h"

using namespace engine;

namespace {

TEST(CustomFunction, ArraysOfObjects) {
  Runtime rt;
  auto& scene = rt.CreateScene("S");
  auto& parent = scene.CreateRoot("P");
  auto& a = parent.CreateChild("A");
  auto& b = scene.CreateRoot("B");
  CustomFunction::GoArraySetActive({}, false);  // nothing to do
  // An empty array counts as active, since no object in it is inactive.
  EXPECT_TRUE(CustomFunction::IsGoArrayActiveSelf({}));
  parent.SetActive(false);
  EXPECT_TRUE(CustomFunction::IsGoArrayActiveSelf({&a, &b}));  // own flags, whatever the parents
  CustomFunction::GoArraySetActive({&a, &b}, false);
  EXPECT_FALSE(a.activeSelf());
  EXPECT_FALSE(b.activeSelf());
  EXPECT_FALSE(CustomFunction::IsGoArrayActiveSelf({&b}));
}

TEST(CustomFunction, AlphaAnimationTouchesOnlyDirectChildren) {
  Runtime rt;
  auto& root = rt.CreateScene("S").CreateRoot("Panel");
  root.AddComponent<CanvasGroup>();
  auto& child = root.CreateChild("Child");
  child.AddComponent<CanvasGroup>();
  auto& grandchild = child.CreateChild("Grandchild");
  grandchild.AddComponent<CanvasGroup>();
  CustomFunction::DoUIAlphaAnimation(&root, 0.25f, 1.0f);
  // The run is as long as the fade, one second, so the child has just arrived at 0.25. The root
  // that was passed in and the grandchild keep 1.
  rt.RunSeconds(1.0);
  EXPECT_FLOAT_EQ(GetUiAlpha(child), 0.25f);
  EXPECT_FLOAT_EQ(GetUiAlpha(root), 1.0f);
  EXPECT_FLOAT_EQ(GetUiAlpha(grandchild), 1.0f);
}

TEST(StaticValors, LanguageOptionSwitchesCaptions) {
  Runtime rt;
  auto& sv = rt.CreateScene("S").CreateRoot("V").AddComponent<StaticValors>();
  // Language 0 turns captions off, 1 and 2 turn them on, and -1 leaves them as they were: 1 stays
  // 1 and 0 stays 0.
  struct Case {
    int lang, subsBefore, subsAfter;
  } cases[] = {{0, 1, 0}, {2, 0, 1}, {1, 0, 1}, {-1, 1, 1}, {-1, 0, 0}};
  for (auto& c : cases) {
    StaticValors::subOnOff = c.subsBefore;
    sv.selectLanguage(c.lang);
    EXPECT_EQ(sv.returnSubOnOff(), c.subsAfter) << c.lang;
    EXPECT_EQ(sv.returnLanguage(), c.lang);
  }
  sv.insertCapValue(7);
  EXPECT_EQ(sv.returnCapValue(), 7);
  CallByName(sv, "setSubsOnOff", Arg(5));  // any integer, as bound in scenes
  EXPECT_EQ(StaticValors::subOnOff, 5);
  StaticValors::subOnOff = StaticValors::subLanguageOption = StaticValors::returnOption = 0;
}

TEST(OrientCheck, LandscapeStatesFromHowTheDeviceIsHeld) {
  Runtime rt;
  auto& device = DeviceService::Get();
  // The right state holds only for LandscapeRight, while the general one holds for both landscape
  // sides. Lying flat counts as neither.
  struct Case {
    DeviceOrientation o;
    bool land, right;
  } cases[] = {{DeviceOrientation::Portrait, false, false},       {DeviceOrientation::LandscapeLeft, true, false},
               {DeviceOrientation::LandscapeRight, true, true},   {DeviceOrientation::FaceUp, false, false},
               {DeviceOrientation::FaceDown, false, false},       {DeviceOrientation::PortraitUpsideDown, false, false}};
  for (auto& c : cases) {
    device.SetDeviceOrientation(c.o);
    EXPECT_EQ(OrientCheck::isLandScape(), c.land);
    EXPECT_EQ(OrientCheck::isLandRightScape(), c.right);
  }
  // Keeps the last orientation of the table from reaching later tests.
  DeviceService::Install(nullptr);
}

TEST(KillAllCoroutineWithQuit, FixesFrameRateAndCleansUpOnQuit) {
  Runtime rt;
  rt.SetLogOutput(nullptr);
  auto& root = rt.CreateScene("S").CreateRoot("K");
  root.AddComponent<KillAllCoroutineWithQuit>();
  root.AddComponent<CanvasGroup>();
  // The frame settings are checked only after this step, which lets the component start.
  rt.Step();
  EXPECT_EQ(rt.targetFrameRate, 30);
  EXPECT_EQ(rt.vSyncCount, 0);
  // Ten seconds is far longer than the single step after Quit, so a count of 0 can only come from
  // the cleanup and not from the tween reaching its end.
  Tweens::UiAlpha(root, 0, 10);
  EXPECT_EQ(Tweens::runningCount(), 1);
  rt.Quit();
  rt.Step();
  EXPECT_EQ(Tweens::runningCount(), 0);
}

}  // namespace
