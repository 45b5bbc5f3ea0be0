// The caption drivers on a playing video or audio source: when each block's text appears and goes,
// that stopping a launch stops its display, and that a display ends when what it uses goes.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "captions/SubtitleNewScript.h"
#include "captions/SubtitleNewScriptAudio.h"
#include "platform/local_store.h"

namespace {

// Launches captions as the sequencer and the take-home panel do: on themselves, not on the driver.
class Starter : public engine::Component {};

class Captions : public ::testing::Test {
 protected:
  Captions() {
    rt.SetLogOutput([this](std::string_view m, bool error) {
      if (error) errors.emplace_back(m);
    });
    Build(rt.CreateScene("Content"));
  }
  void Build(engine::Scene& scene) {
    auto& logic = scene.CreateRoot("Logic");
    driver = &logic.AddComponent<SubtitleNewScript>();
    audioDriver = &logic.AddComponent<SubtitleNewScriptAudio>();
    auto& line = scene.CreateRoot("WhiteSub");
    text = &line.AddComponent<engine::Text>();
    line.SetActive(false);
    auto& v = scene.CreateRoot("Video");
    player = &v.AddComponent<engine::VideoPlayer>();
    player->playOnAwake = false;
    auto& a = scene.CreateRoot("Card");
    audio = &a.AddComponent<engine::AudioSource>();
    audio->playOnAwake = false;
    starter = &scene.CreateRoot("Sequencer").AddComponent<Starter>();
    rt.Step();
  }
  // A fresh scene, for tables of cases that destroy parts of it.
  void Rebuild() {
    auto* scene = rt.activeScene();
    for (auto& r : scene->roots()) engine::Destroy(*r);
    rt.Step();
    changes.clear();
    Build(*scene);
  }
  struct Change {
    double t;
    std::string text;
    bool shown;
  };
  // Runs s seconds and notes every change of the line (text or shown) with its time.
  void Watch(double s) {
    double end = rt.time() + s;
    while (rt.time() < end - 1e-9) {
      rt.Step();
      bool shown = text->gameObject().activeSelf();
      if (changes.empty() || changes.back().text != text->text() || changes.back().shown != shown)
        changes.push_back({rt.time(), text->text(), shown});
    }
  }
  // The first time the line showed this text (-1 if never).
  double When(const std::string& t) const {
    for (auto& c : changes)
      if (c.text == t && c.shown) return c.t;
    return -1;
  }
  double WhenHidden() const {
    for (auto& c : changes)
      if (!c.shown) return c.t;
    return -1;
  }

  engine::Runtime rt;
  SubtitleNewScript* driver = nullptr;
  SubtitleNewScriptAudio* audioDriver = nullptr;
  engine::Text* text = nullptr;
  engine::VideoPlayer* player = nullptr;
  engine::AudioSource* audio = nullptr;
  Starter* starter = nullptr;
  std::vector<Change> changes;
  std::vector<std::string> errors;
};

const char* kTwoBlocks = "1\n00:00:01,000 --> 00:00:03,000\nfirst\n\n2\n00:00:04,000 --> 00:00:06,000\nsecond\n";

TEST_F(Captions, BlocksFollowTheVideoFrameAndTheLineHidesAfterTheLast) {
  engine::VideoClip clip("v.mp4", 300, 30);
  engine::TextAsset file(kTwoBlocks);
  player->SetClip(&clip);
  player->Play();
  rt.RunFrames(4);  // prepared and playing
  double start = rt.time() - player->frame() / 30.0;
  auto launch = driver->StartCoroutine(driver->launchSubs(player, &file, 30, text));
  EXPECT_TRUE(text->gameObject().activeSelf());
  Watch(7.5);
  // Written 0.1 s after the first pass (0.15 s apart) that finds frame 30, and so on.
  auto near = [&](double t, double due) { return t >= start + due && t <= start + due + 0.1 + 0.15 + 0.05; };
  EXPECT_TRUE(near(When("first"), 1.1)) << When("first") - start;
  double blank = -1;
  for (auto& c : changes)
    if (c.t > When("first") && c.text == " ") {
      blank = c.t;
      break;
    }
  EXPECT_TRUE(near(blank, 3.0)) << blank - start;
  EXPECT_TRUE(near(When("second"), 4.1)) << When("second") - start;
  EXPECT_TRUE(near(WhenHidden(), 6.2)) << WhenHidden() - start;
  EXPECT_EQ(text->text(), " ");
  EXPECT_FALSE(launch.IsRunning());
}

TEST_F(Captions, FramesOfTimesRoundHalfToEven) {
  struct {
    double t;
    float fps;
    int frame;
  } cases[] = {{0.75, 2, 2},  {0.25, 2, 0},
               {1.0, 30, 30}, {3.9999, 30, 120},
               {0.05, 30, 2}, {50000.0 * 3600, 30, std::numeric_limits<int>::max()}};  // far past what an int counts
  for (auto& c : cases) EXPECT_EQ(SubtitleNewScript::FrameOf(c.t, c.fps), c.frame) << c.t << " at " << c.fps;
}

TEST_F(Captions, StoppingALaunchStopsItsDisplayAndTheNextKeepsItsOwnTiming) {
  engine::VideoClip clipA("a.mp4", 300, 30), clipB("b.mp4", 300, 30);
  engine::TextAsset early("1\n00:00:01,000 --> 00:00:02,000\nA\n"), late("1\n00:00:05,000 --> 00:00:06,000\nB\n");
  player->SetClip(&clipA);
  player->Play();
  rt.RunFrames(4);
  auto first = driver->StartCoroutine(driver->launchSubs(player, &early, 30, text));
  rt.RunSeconds(0.3);
  driver->StopCoroutine(first);
  // The next video, with captions that start later.
  player->SetClip(&clipB);
  player->Play();
  auto second = driver->StartCoroutine(driver->launchSubs(player, &late, 30, text));
  Watch(3);
  EXPECT_EQ(When("A"), -1);  // nothing of the first file runs over the second video
  Watch(4.5);
  EXPECT_GT(When("B"), 0);
  EXPECT_FALSE(second.IsRunning());
}

TEST_F(Captions, ADisplayEndsWhenItsClockItsLineOrItsDriverGoes) {
  enum class Goes { VideoObject, AudioSource, Line, VideoDriver, AudioDriver };
  struct Case {
    const char* name;
    Goes goes;
    bool audio;
  } cases[] = {
      {"the video's object", Goes::VideoObject, false}, {"the audio source", Goes::AudioSource, true},
      {"the caption line", Goes::Line, false},          {"the video driver", Goes::VideoDriver, false},
      {"the audio driver", Goes::AudioDriver, true},
  };
  // Outlive every player of the cases.
  engine::VideoClip clip("v.mp4", 300, 30);
  engine::AudioClip sound("card.ogg", 8);
  engine::TextAsset file(kTwoBlocks);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rebuild();
    player->SetClip(&clip);
    player->Play();
    audio->SetClip(&sound);
    audio->Play();
    rt.RunFrames(4);
    auto launch = c.audio ? starter->StartCoroutine(audioDriver->launchSubs(audio, &file, text))
                          : starter->StartCoroutine(driver->launchSubs(player, &file, 30, text));
    Watch(1.5);
    ASSERT_EQ(text->text(), "first");
    switch (c.goes) {
      case Goes::VideoObject: engine::Destroy(player->gameObject()); break;
      case Goes::AudioSource: engine::Destroy(*audio); break;
      case Goes::Line: engine::Destroy(text->gameObject()); break;
      case Goes::VideoDriver: engine::Destroy(*driver); break;
      case Goes::AudioDriver: engine::Destroy(*audioDriver); break;
    }
    rt.RunSeconds(2);  // past the first block's end, when a display writes again
    EXPECT_FALSE(launch.IsRunning());
    if (c.goes == Goes::Line) continue;
    const bool clockWent = c.goes == Goes::VideoObject || c.goes == Goes::AudioSource;
    // A caption of media that is gone leaves the line; a stopped display leaves it as it was.
    EXPECT_EQ(text->gameObject().activeSelf(), !clockWent);
    EXPECT_EQ(text->text(), clockWent ? " " : "first");
  }
}

TEST_F(Captions, AudioCaptionsFollowTheSourceTimeAndHoldWhilePaused) {
  engine::AudioClip clip("card.ogg", 8);
  engine::TextAsset file(kTwoBlocks);
  audio->SetClip(&clip);
  audio->Play();
  auto launch = audioDriver->StartCoroutine(audioDriver->launchSubs(audio, &file, text));
  Watch(1.5);
  EXPECT_EQ(text->text(), "first");
  audio->Pause();
  Watch(5);
  EXPECT_EQ(text->text(), "first");
  audio->UnPause();
  Watch(5.5);
  EXPECT_GT(When("second"), 0);
  EXPECT_FALSE(text->gameObject().activeSelf());
}

TEST_F(Captions, AMalformedBlockIsLeftOutOnTheLogAndAnEmptyFileLeavesTheLineEmpty) {
  engine::VideoClip clip("v.mp4", 300, 30);
  engine::TextAsset file("1\nnot a time\nbroken\n\n2\n00:00:01,000 --> 00:00:02,000\nfine\n");
  file.key = "sub1_en";
  player->SetClip(&clip);
  player->Play();
  rt.RunFrames(4);
  (void)driver->StartCoroutine(driver->launchSubs(player, &file, 30, text));
  Watch(1.5);
  EXPECT_EQ(text->text(), "fine");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("sub1_en:1: block 1", 0), 0u) << errors[0];

  engine::TextAsset empty("");
  auto h = driver->StartCoroutine(driver->launchSubs(player, &empty, 30, text));
  rt.RunFrames(2);
  EXPECT_TRUE(text->gameObject().activeSelf());
  EXPECT_EQ(text->text(), "");
  EXPECT_FALSE(h.IsRunning());
}

}  // namespace
