/*
 * Drives the headless XR backend through XRManager, XRSettings and CardboardApi, then checks both
 * what those calls report and what the backend recorded. The fixture gives each test its own
 * runtime, with the backend and a Starter component in it. Loader start-up, button presses and
 * scans show their effect only as frames run, so a test scripts the backend, starts the work,
 * steps the runtime and then looks.
 */
#include <gtest/gtest.h>

#include "platform/device.h"
#include "platform/xr.h"
#include "tests/platform/device/trace_log.h"

using namespace engine;
using device_test::TraceLog;

namespace {

// As the viewer's start-up does: initialise, then start when a loader is there.
class Starter : public Component {
 public:
  std::vector<std::string> steps;
  Routine StartXR() {
    steps.push_back("initialising");
    co_await XRManager::InitializeLoader();
    // The await also ends when no loader came up, so this check must come before name() is reached
    // through activeLoader().
    if (!XRManager::activeLoader()) {
      steps.push_back("failed");
      co_return;
    }
    steps.push_back("starting " + XRManager::activeLoader()->name());
    XRManager::StartSubsystems();
  }
};

class HeadlessXRTest : public ::testing::Test {
 protected:
  HeadlessXRTest() {
    rt.SetTraceSink(&trace);
    InstallHeadlessDevice().screen().SetSize(1080, 1920);
  }
  // Declared before rt so that it is destroyed after it: the runtime is given this address and the
  // fixture never takes it back.
  TraceLog trace;
  Runtime rt;
  HeadlessXR& xr = InstallHeadlessXR();
  Starter& starter = rt.CreateScene("S").CreateRoot("XR").AddComponent<Starter>();
};

TEST_F(HeadlessXRTest, ARoutineAwaitsTheLoaderThenStartsTheSubsystems) {
  xr.SetInitializeFrames(3);
  starter.StartCoroutine(starter.StartXR());
  EXPECT_EQ(starter.steps, std::vector<std::string>{"initialising"});
  EXPECT_FALSE(XRManager::isInitializationComplete());
  EXPECT_EQ(XRSettings::eyeTextureWidth(), 0);
  // Two frames are fewer than the three set above, so the routine is still suspended; two more
  // make four, enough for it to resume.
  rt.RunFrames(2);
  EXPECT_EQ(starter.steps.size(), 1u);
  rt.RunFrames(2);
  ASSERT_EQ(starter.steps.size(), 2u);
  EXPECT_EQ(starter.steps[1], "starting Headless XR Loader");
  EXPECT_TRUE(xr.subsystemsRunning());
  EXPECT_EQ(XRSettings::eyeTextureWidth(), 1080);
  EXPECT_EQ(XRSettings::eyeTextureHeight(), 1920);

  XRManager::StopSubsystems();
  XRManager::DeinitializeLoader();
  EXPECT_FALSE(XRManager::activeLoader());
  EXPECT_EQ(xr.calls(),
            (std::vector<std::string>{"InitializeLoader", "StartSubsystems", "StopSubsystems", "DeinitializeLoader"}));
  auto ev = trace.Of("xr");
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[1].Str("call"), "StartSubsystems");
}

TEST_F(HeadlessXRTest, WithoutALoaderTheStepCompletesWithNoActiveLoader) {
  xr.SetLoaderAvailable(false);
  starter.StartCoroutine(starter.StartXR());
  rt.RunFrames(3);
  EXPECT_EQ(starter.steps, (std::vector<std::string>{"initialising", "failed"}));
  // Complete means the attempt is over, not that it succeeded.
  EXPECT_TRUE(XRManager::isInitializationComplete());
  XRManager::StartSubsystems();  // recorded, but nothing to run
  EXPECT_FALSE(xr.subsystemsRunning());
}

TEST_F(HeadlessXRTest, TheViewersButtonsArePressedForExactlyTheNextFrame) {
  xr.PressGearButton();
  EXPECT_FALSE(CardboardApi::IsGearButtonPressed());
  rt.Step();
  EXPECT_TRUE(CardboardApi::IsGearButtonPressed());
  EXPECT_FALSE(CardboardApi::IsCloseButtonPressed());
  rt.Step();
  EXPECT_FALSE(CardboardApi::IsGearButtonPressed());
  xr.PressCloseButton();
  rt.Step();
  EXPECT_TRUE(CardboardApi::IsCloseButtonPressed());
  // The three gear queries above, whatever they answered; the close button has its own count.
  EXPECT_EQ(xr.queryCount("IsGearButtonPressed"), 3);
  EXPECT_TRUE(xr.calls().empty());  // queries are counted, not listed
}

TEST_F(HeadlessXRTest, AScanSavesNewParametersUntilReloaded) {
  EXPECT_FALSE(CardboardApi::IsDeviceParamsSaved());
  CardboardApi::ScanDeviceParams();
  EXPECT_FALSE(CardboardApi::IsViewerNewParams());
  rt.Step();
  EXPECT_TRUE(CardboardApi::IsViewerNewParams());
  EXPECT_TRUE(CardboardApi::IsDeviceParamsSaved());
  CardboardApi::ReloadDeviceParams();
  // Reloading clears only the new flag; the parameters stay saved.
  EXPECT_FALSE(CardboardApi::IsViewerNewParams());
  EXPECT_TRUE(CardboardApi::IsDeviceParamsSaved());
  EXPECT_EQ(xr.calls(), (std::vector<std::string>{"ScanDeviceParams", "ReloadDeviceParams"}));
}

}  // namespace
