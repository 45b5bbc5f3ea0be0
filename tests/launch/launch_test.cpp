/*
 * Plays the launch from the splash to its outcome. After three seconds the splash fades and the
 * version checker fetches the remote configuration; a fresh answer then leads to the update alert,
 * to the form for a new user or to the update check for a known one. Answer, installed version and
 * registration date are set before the frames run. The network is unreachable, so the update check
 * stops at its connectivity panel, and that panel shows the tests that it began. Tables of
 * launches call TearDownScene before each case, which replaces the store, configuration and
 * device, so values set earlier are gone.
 */
#include "tests/launch/launch_fixture.h"

using engine::ConfigValues;

namespace {

// A version is one decimal number and not a dotted list: "1.10" reads as 1.1, and "1.3.2" is
// refused. A format with a decimal comma takes either sign, though not both in one text ("1,3.2"),
// while en_US and es_MX refuse the comma.
TEST(VersionParse, DecimalNumbersInTheDevicesNumberFormat) {
  struct Case {
    const char* locale;
    const char* text;
    std::optional<float> value;
  } cases[] = {{"en_US", "1.3", 1.3f},           {"en_US", " 1.2 ", 1.2f},        {"en_US", "1.10", 1.1f},
               {"en_US", "2", 2.0f},             {"en_US", "", std::nullopt},     {"en_US", "abc", std::nullopt},
               {"en_US", "1.3.2", std::nullopt}, {"en_US", "1,3", std::nullopt},  {"en_US", "1.3beta", std::nullopt},
               {"es_ES", "1,3", 1.3f},           {"es_ES", "1.3", 1.3f},          {"es_ES", "1,3.2", std::nullopt},
               {"de_DE.UTF-8", "1,10", 1.1f},    {"es_MX", "1,3", std::nullopt}};
  for (auto& c : cases) {
    auto& device = engine::InstallHeadlessDevice();
    device.SetNumberFormat(engine::NumberFormatFromLocale(c.locale));
    EXPECT_EQ(VersionChecker::ParseVersion(c.text), c.value) << c.locale << " " << c.text;
  }
  engine::DeviceService::Install(nullptr);
}

class LaunchTest : public LaunchFixture {
 protected:
  // Without a published version the fetch still succeeds, with no values in it; a fetch that
  // brings no fresh answer is SetAnswer(std::nullopt) instead. The 3.5 seconds reach past the
  // three-second splash to the point where the answer has been acted on.
  void Run(std::optional<std::string> published, std::string installed, bool registered) {
    if (published) config->SetAnswer(ConfigValues{{"android_version", *published}, {"android_appurl", "http://127.0.0.1:9/store"}});
    else config->SetAnswer(ConfigValues{});
    device->SetVersion(std::move(installed));
    if (registered) engine::LocalStore::Get().SetString("APP_REGISTRO_DATE", "2026-01-02 10:00");
    Build();
    rt.SetTraceSink(&sink);
    rt.RunSeconds(3.5);
  }
};

TEST_F(LaunchTest, SplashShowsForThreeSecondsThenFadesAndStopsTheLog) {
  config->SetAnswer(std::nullopt);  // stay on the splash
  Build();
  rt.RunSeconds(3.0);
  EXPECT_FALSE(rt.logEnabled);
  EXPECT_TRUE(splashA->activeSelf());
  EXPECT_TRUE(splashB->activeSelf());
  EXPECT_EQ(engine::GetUiAlpha(*splashA), 1.0f);
  // No fetch may start while the splash is still fully shown; the one fetch begins between 3.0 and
  // 3.6 seconds.
  EXPECT_EQ(config->fetchesStarted(), 0);
  rt.RunSeconds(0.6);
  EXPECT_EQ(config->fetchesStarted(), 1);
  EXPECT_EQ(engine::GetUiAlpha(*splashA), 0.0f);
  EXPECT_EQ(engine::GetUiAlpha(*splashB), 0.0f);
}

TEST_F(LaunchTest, VersionGateDecidesBetweenAlertAndLaunch) {
  // The alert needs a published number greater than the installed one. "1.10" against "1.9" raises
  // none, because it is compared as 1.1. An absent, empty or unreadable published version lets the
  // launch go on.
  struct Case {
    std::optional<std::string> published;
    std::string installed;
    bool alert;
  } cases[] = {
      {"1.3", "1.2", true},    {"1.2", "1.2", false},   {"1.10", "1.9", false}, {std::nullopt, "1.0", false},
      {"", "1.0", false},      {"soon", "1.0", false},
      // An installed text that is no number cannot be compared: an alert there could never be left.
      {"1.3", "dev", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.published.value_or("(absent)") + " vs " + c.installed);
    TearDownScene();
    Run(c.published, c.installed, true);
    EXPECT_EQ(alert->activeSelf(), c.alert);
    EXPECT_EQ(CheckingForUpdates(), !c.alert);
    EXPECT_FALSE(splashA->activeSelf());  // the splash goes in either case
    // The default of -1 tells a stored 0 from an absent key: the launch writes the 0 whichever way
    // the gate decides.
    EXPECT_EQ(engine::LocalStore::Get().GetInt("Is_Already_Visited_VR", -1), 0);
  }
}

TEST_F(LaunchTest, NewUserGetsThePortraitLockedFormAndAKnownUserKeepsTheScreen) {
  // A user is new when APP_REGISTRO_DATE is absent from the store, which is what the last argument
  // controls.
  Run("1.0", "1.0", false);
  EXPECT_TRUE(form->activeSelf());
  EXPECT_FALSE(loading->activeSelf());
  EXPECT_FALSE(CheckingForUpdates());
  EXPECT_EQ(engine::Screen::orientation(), engine::ScreenOrientation::Portrait);
  EXPECT_TRUE(engine::Screen::autorotateToPortrait());
  EXPECT_TRUE(engine::Screen::autorotateToPortraitUpsideDown());
  EXPECT_FALSE(engine::Screen::autorotateToLandscapeLeft());
  EXPECT_FALSE(engine::Screen::autorotateToLandscapeRight());

  TearDownScene();
  Run("1.0", "1.0", true);
  EXPECT_FALSE(form->activeSelf());
  EXPECT_TRUE(CheckingForUpdates());
  EXPECT_EQ(engine::Screen::orientation(), engine::ScreenOrientation::AutoRotation);
  EXPECT_TRUE(engine::Screen::autorotateToLandscapeLeft());
}

TEST_F(LaunchTest, CachedOrDefaultAnswersDoNotLaunchUntilAFreshOne) {
  // The kept version equals the installed one and would pass the gate, so the launch is held back
  // by where the values come from and not by the comparison.
  config->SetKept(ConfigValues{{"android_version", "1.0"}});
  config->SetAnswer(std::nullopt);
  device->SetVersion("1.0");
  Build();
  rt.SetTraceSink(&sink);
  rt.RunSeconds(4);
  EXPECT_TRUE(Logged("using cached values from a previous session."));
  EXPECT_FALSE(CheckingForUpdates());
  EXPECT_TRUE(splashA->activeSelf());  // still there, faded out
  EXPECT_EQ(engine::GetUiAlpha(*splashA), 0.0f);

  config->SetKept(std::nullopt);
  // Starts a fetch directly, without another splash, so two frames are enough for its result to
  // arrive.
  checker->Checkforupdate_click();
  rt.RunFrames(2);
  EXPECT_TRUE(Logged("No setting loaded this session; using default value"));
  EXPECT_FALSE(form->activeSelf());

  config->SetAnswer(ConfigValues{{"android_version", "1.0"}});
  checker->Checkforupdate_click();
  rt.RunFrames(2);
  EXPECT_TRUE(form->activeSelf());  // new user: the form
  EXPECT_FALSE(splashA->activeSelf());
}

TEST_F(LaunchTest, AlertStoreButtonOpensThePublishedAddressAndALaterFetchHandsOver) {
  Run("1.3", "1.2", true);
  ASSERT_TRUE(alert->activeSelf());
  checker->OpenAppURL_click();
  ASSERT_EQ(device->openedUrls().size(), 1u);
  EXPECT_EQ(device->openedUrls()[0], "http://127.0.0.1:9/store");
  // Published and installed are now both 1.2, so the gate opens and the known user goes on to the
  // update check.
  config->SetAnswer(ConfigValues{{"android_version", "1.2"}});
  checker->Checkforupdate_click();
  rt.RunFrames(2);
  EXPECT_TRUE(CheckingForUpdates());
  EXPECT_TRUE(alert->activeSelf());  // the alert objects stay
}

TEST_F(LaunchTest, ACheckerThatGoesHearsNoLaterFetch) {
  struct Case {
    const char* name;
    bool active;  // a checker on an inactive object never wakes, yet the splash hands over to it
  } cases[] = {{"on an active object", true}, {"on an inactive object", false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDownScene();
    config->SetAnswer(std::nullopt);
    device->SetVersion("1.0");
    Build();
    auto& gate = scene.CreateRoot("Gate");
    gate.SetActive(c.active);
    auto& own = gate.AddComponent<VersionChecker>();
    // This checker shares the fixture's launcher and alert, so a reaction after its destruction
    // would show on the same panel.
    own.launchapp = app;
    own.updateAlertUI = {alert};
    splash->versionChecker = &own;
    rt.RunSeconds(3.5);
    // Shows that the checker did start a fetch, even on the inactive object; without that, the
    // silence checked below would prove nothing.
    ASSERT_EQ(config->fetchesStarted(), 1);
    engine::Destroy(gate);
    rt.Step();
    // Version 9.0 against the installed 1.0 would raise the alert if the destroyed checker were
    // still listening. The fetch is started on the configuration itself, as the checker that would
    // ask for it is gone.
    config->SetAnswer(ConfigValues{{"android_version", "9.0"}});
    config->Fetch();
    rt.RunFrames(2);
    EXPECT_FALSE(alert->activeSelf());
  }
}

}  // namespace
