/*
 * Checks what an application learns from its device and asks of it: opening addresses, version,
 * language, frame rate, quitting and the local time. The fixture joins a runtime, a trace log and
 * a headless device, so a test sets a value on the device or steps the runtime and then reads the
 * result back through the static calls. Address commands, locale names and date texts are checked
 * from tables without that fixture. The language tests that change environment variables put them
 * back through a guard, because the environment is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/device.h"
#include "tests/platform/device/trace_log.h"

using namespace engine;
using device_test::TraceLog;

namespace {

class ApplicationTest : public ::testing::Test {
 protected:
  // The body runs once all three members exist. trace is declared before rt and so is destroyed
  // after it, which keeps the sink valid for as long as the runtime lives.
  ApplicationTest() { rt.SetTraceSink(&trace); }
  TraceLog trace;
  Runtime rt;
  HeadlessDevice& device = InstallHeadlessDevice();
};

TEST_F(ApplicationTest, OpenURLTracesWhatWasOpenedAndApartWhatWasRefused) {
  Application::OpenURL("https://example.org/terms?lang=es");
  Application::OpenURL("; rm -rf ~");
  // This text has no accepted scheme. It must leave a trace under its own event name, so that the
  // count of "url" events stays at one.
  ASSERT_EQ(device.openedUrls().size(), 1u) << "a refused address never reaches the device";
  EXPECT_EQ(device.openedUrls()[0], "https://example.org/terms?lang=es");
  auto ev = trace.Of("url");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].Str("address"), "https://example.org/terms?lang=es");
  auto refused = trace.Of("url_refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].Str("address"), "; rm -rf ~");
  EXPECT_NE(refused[0].Str("reason").find("only http, https and mailto"), std::string::npos);
}

TEST(OpenUrlCommand, OpensWebAndMailAddressesAsOneArgumentOnly) {
  // The scheme is matched without regard to case, but the address is passed on exactly as given,
  // spaces included. A scheme alone, as in "https:", is not enough, and a line break refuses an
  // address that is otherwise well formed.
  struct Case {
    const char* address;
    bool opens;
  } cases[] = {
      {"https://play.example.com/store/apps/details?id=com.ward360&hl=es", true},
      {"http://127.0.0.1:8080/privacy policy.html", true},
      {"HTTPS://EXAMPLE.ORG/", true},
      {"mailto:help@example.org", true},
      {"https://example.org/$(touch /tmp/x);`id`", true},  // no shell: these are just characters
      {"", false},
      {"--help", false},
      {"file:///etc/passwd", false},
      {"/etc/passwd", false},
      {"javascript:alert(1)", false},
      {"market://details?id=com.ward360", false},
      {"https:", false},
      {"https://example.org/\nsecond", false},
  };
  for (auto& c : cases) {
    auto cmd = BuildOpenUrlCommand(c.address);
    if (c.opens) {
      // The whole address has to be a single element of argv. Split at its space, the "privacy
      // policy.html" case would give three elements and fail here.
      EXPECT_EQ(cmd.argv, (std::vector<std::string>{"xdg-open", c.address})) << c.address;
      EXPECT_TRUE(cmd.refused.empty());
    } else {
      EXPECT_TRUE(cmd.argv.empty()) << c.address;
      EXPECT_FALSE(cmd.refused.empty()) << c.address;
    }
  }
  EXPECT_EQ(BuildOpenUrlCommand("file:///x").refused,
            "refused \"file:///x\": only http, https and mailto addresses are opened");
}

TEST_F(ApplicationTest, VersionLanguageQuitFrameRateAndSystemInfo) {
  EXPECT_EQ(Application::version(), WARD360_VERSION);
  device.SetVersion("1.3");
  EXPECT_EQ(Application::version(), "1.3");
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::English);
  device.SetSystemLanguage(SystemLanguage::ChineseTraditional);
  EXPECT_EQ(Application::systemLanguage(), SystemLanguage::ChineseTraditional);

  Application::SetTargetFrameRate(30);
  QualitySettings::SetVSyncCount(0);
  EXPECT_EQ(rt.targetFrameRate, 30);
  EXPECT_EQ(Application::targetFrameRate(), 30);
  EXPECT_EQ(QualitySettings::vSyncCount(), 0);

  EXPECT_EQ(SystemInfo::deviceModel(), "ward360 headless device");
  device.SetDeviceModel("Pixel 7");
  EXPECT_EQ(SystemInfo::deviceModel(), "Pixel 7");
  EXPECT_FALSE(SystemInfo::operatingSystem().empty());

  Application::Quit();
  // Quit only asks: the runtime reports that it has quit after the next step, so the current frame
  // can finish.
  EXPECT_FALSE(rt.hasQuit());
  rt.Step();
  EXPECT_TRUE(rt.hasQuit());
}

TEST(SystemLanguage, NamesRoundTripAndLocalesMap) {
  // The loop needs Unknown to be the last enumerator and the values to run from 0 without gaps.
  // Unknown has a name that parses back too.
  for (int i = 0; i <= static_cast<int>(SystemLanguage::Unknown); ++i) {
    auto l = static_cast<SystemLanguage>(i);
    EXPECT_EQ(ParseSystemLanguage(SystemLanguageName(l)), l);
  }
  EXPECT_FALSE(ParseSystemLanguage("french"));
  EXPECT_FALSE(ParseSystemLanguage("Klingon"));

  // The encoding and modifier after the language are ignored, and "_" and "-" both separate the
  // region. For Chinese the rest decides the script: TW, HK and Hant give traditional, CN and SG
  // simplified, and a bare "zh" stays plain Chinese.
  struct Case {
    const char* locale;
    SystemLanguage lang;
  } cases[] = {
      {"fr_FR.UTF-8", SystemLanguage::French},
      {"es_MX", SystemLanguage::Spanish},
      {"en_GB.UTF-8@euro", SystemLanguage::English},
      {"zh_TW.UTF-8", SystemLanguage::ChineseTraditional},
      {"zh_HK", SystemLanguage::ChineseTraditional},
      {"zh-Hant-TW", SystemLanguage::ChineseTraditional},
      {"zh_CN.GB18030", SystemLanguage::ChineseSimplified},
      {"zh_SG", SystemLanguage::ChineseSimplified},
      {"zh", SystemLanguage::Chinese},
      {"pt-BR", SystemLanguage::Portuguese},
      {"nb_NO", SystemLanguage::Norwegian},
      {"C", SystemLanguage::English},
      {"POSIX", SystemLanguage::English},
      {"C.UTF-8", SystemLanguage::English},
      {"tlh_US", SystemLanguage::Unknown},
      {"", SystemLanguage::Unknown},
  };
  for (auto& c : cases) EXPECT_EQ(SystemLanguageFromLocale(c.locale), c.lang) << c.locale;
}

// Sets environment variables for one test and restores them.
class EnvGuard {
 public:
  void Set(const char* name, const char* value) {
    // Only the first Set of a name saves the old value. LC_ALL is set three times in the test
    // below, and saving again would replace the original with a value from the test.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // An empty optional means the variable was not set, which differs from being set to an empty
      // string.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    // Variables that did not exist before are removed, not left empty.
    for (auto& [k, v] : saved_)
      if (v)
        setenv(k.c_str(), v->c_str(), 1);
      else
        unsetenv(k.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(SystemLanguage, TheEnvironmentDecidesInTheCLibrarysOrder) {
  EnvGuard env;
  // LC_ALL is cleared first because it outranks LC_MESSAGES, which in turn outranks LANG. A value
  // inherited from the shell would otherwise hide the German one.
  env.Set("LC_ALL", nullptr);
  env.Set("LC_MESSAGES", "de_DE.UTF-8");
  env.Set("LANG", "es_ES.UTF-8");
  EXPECT_EQ(SystemLanguageFromEnvironment(), SystemLanguage::German);
  env.Set("LC_ALL", "zh_TW.UTF-8");
  EXPECT_EQ(SystemLanguageFromEnvironment(), SystemLanguage::ChineseTraditional);
  env.Set("LC_ALL", "");  // empty counts as unset
  env.Set("LC_MESSAGES", nullptr);
  EXPECT_EQ(SystemLanguageFromEnvironment(), SystemLanguage::Spanish);
  env.Set("LANG", nullptr);
  // With none of the three set the answer is English, while an empty locale text passed to
  // SystemLanguageFromLocale is Unknown.
  EXPECT_EQ(SystemLanguageFromEnvironment(), SystemLanguage::English);
  EXPECT_EQ(MakeSystemDevice()->systemLanguage(), SystemLanguage::English);
}

TEST_F(ApplicationTest, TheHeadlessClockStartsWhereSetAndAdvancesWithTheRuntime) {
  EXPECT_EQ(LocalNow().Format(), "2024-01-01 09:00");
  ASSERT_TRUE(device.SetNow("2023-12-31 23:59"));
  // 59 seconds stop just short of midnight, and one more carries into the next minute, day, month
  // and year at once.
  rt.RunSeconds(59);
  EXPECT_EQ(LocalNow().Format("yyyy-MM-dd HH:mm:ss"), "2023-12-31 23:59:59");
  rt.RunSeconds(1);
  EXPECT_EQ(LocalNow().Format(), "2024-01-01 00:00");
  EXPECT_EQ(UtcNow().Format("yyyy-MM-dd"), "2024-01-01");
  EXPECT_FALSE(device.SetNow("31/12/2023 10:00"));
  EXPECT_EQ(LocalNow().Format(), "2024-01-01 00:00");  // unchanged by a bad text
}

TEST(DateTime, ParsesOnlyRealDatesInTheSystemsForm) {
  // 2024 is a leap year and 2023 is not, so 29 February parses only for the first. Seconds are
  // optional, but the hour needs two digits and trailing space is refused.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"2024-02-29 12:30", true},  {"2024-02-29 12:30:15", true},
               {"2023-02-29 12:30", false}, {"2024-13-01 00:00", false},
               {"2024-01-01 24:00", false}, {"2024-01-01 9:00", false},
               {"2024-01-01T09:00", false}, {"", false},
               {"2024-01-01 09:00 ", false}};
  for (auto& c : cases) {
    DateTime d;
    EXPECT_EQ(DateTime::Parse(c.text, d), c.ok) << c.text;
  }
  DateTime d{2024, 2, 29, 23, 59, 30};
  EXPECT_EQ(DateTime::FromEpochSeconds(d.ToEpochSeconds()), d);
  // 23:59:30 plus 30 seconds is midnight after the leap day, hence 1 March.
  EXPECT_EQ(DateTime::FromEpochSeconds(d.ToEpochSeconds() + 30).Format(), "2024-03-01 00:00");
  // Times before 1970 have to round down to the previous day, not towards zero.
  EXPECT_EQ(DateTime::FromEpochSeconds(-1).Format("yyyy-MM-dd HH:mm:ss"), "1969-12-31 23:59:59");
}

}  // namespace

namespace {

TEST(SystemDevice, DescribesThisMachineAndReadsTheWallClock) {
  auto d = MakeSystemDevice();
  EXPECT_TRUE(d->operatingSystem().starts_with("Linux")) << d->operatingSystem();
  EXPECT_FALSE(d->deviceModel().empty());
  // A lower bound keeps the test valid as the real clock moves on.
  EXPECT_GE(d->LocalNow().year, 2024);
  EXPECT_GE(d->UtcNow().year, 2024);
  EXPECT_EQ(d->version(), WARD360_VERSION);
  // Its OpenURL starts a browser, so tests only check the command it would run (above).
}

}  // namespace
