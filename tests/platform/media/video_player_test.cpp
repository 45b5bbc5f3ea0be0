/*
 * Checks video playback frame by frame on the runtime's deterministic clock. A player goes from
 * clip to preparation, which takes a set number of frames, then to playing, pausing, looping or
 * ending; tests drive it with Step and RunFrames and compare its state with the "video" events in
 * the trace. The same path is also run from scene JSON, with the clip, audio target and end
 * binding set by fields. The preparation delay is a static setting shared by all players, so each
 * fixture and the separate shutdown test set it before use.
 */
#include <gtest/gtest.h>

#include "platform/media.h"
#include "tests/platform/device/trace_log.h"

using namespace engine;
using device_test::TraceLog;

namespace {

// Counts end reports and keeps the player that sent the last one. It is a registered component so
// that scene JSON can bind to it by type name and operation name.
class Listener : public Component {
 public:
  int ends = 0;
  VideoPlayer* last = nullptr;
  void OnEnd(VideoPlayer* p) {
    ++ends;
    last = p;
  }
  // The string "OnEnd" is what the "op" field in the scene JSON refers to, so the two must match.
  static void Bind(ClassBuilder<Listener>& c) { c.Operation("OnEnd", &Listener::OnEnd); }
};
ENGINE_REGISTER_COMPONENT(Listener, "VideoTestListener")

class VideoPlayerTest : public ::testing::Test {
 protected:
  VideoPlayerTest() {
    rt.SetTraceSink(&trace);
    rt.SetLogOutput([](std::string_view, bool) {});  // expected errors are asserted from the trace
    // This is static and outlasts a test; setting it here keeps a value left by another test from
    // shifting the frame counts below.
    MediaSettings::prepareDelayFrames = 3;
  }
  VideoPlayer& MakePlayer(double fps, uint64_t frames, std::string name = "Sphere") {
    auto clip = std::make_shared<VideoClip>("clips/" + name + ".mp4", frames, fps);
    clip->key = "clips/" + name;
    // SetClip gets a plain pointer, so clips keeps the clip owned after this function returns.
    clips.push_back(clip);
    auto& p = scene.CreateRoot(name).AddComponent<VideoPlayer>();
    p.SetClip(clip.get());
    return p;
  }
  // Prepared and playing from frame 0, with no frame advanced yet.
  void StartPrepared(VideoPlayer& p) {
    p.Prepare();
    rt.RunFrames(MediaSettings::prepareDelayFrames);
    // A failed ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(p.isPrepared());
    p.Play();
  }

  TraceLog trace;  // outlives the runtime, which reports while it closes its scenes
  Runtime rt;
  Scene& scene = rt.CreateScene("S");
  std::vector<std::shared_ptr<VideoClip>> clips;
};

TEST_F(VideoPlayerTest, FramesAdvanceWithTheClockAtTheClipsRate) {
  // One step is 1/30 s, so the expected frame is steps * fps / 30 rounded down: 15 fps for 3 steps
  // gives 1.5, so 1, and 29.97 fps for 300 steps gives 299.7, so 299.
  struct Case {
    double fps;
    int steps;
    int64_t frame;
  } cases[] = {{30, 1, 1}, {30, 45, 45}, {60, 10, 20}, {24, 30, 24}, {15, 3, 1}, {29.97, 300, 299}};
  for (auto& c : cases) {
    auto& p = MakePlayer(c.fps, 100000, "fps" + std::to_string(c.fps));
    StartPrepared(p);
    EXPECT_EQ(p.frame(), 0);
    rt.RunFrames(c.steps);
    EXPECT_EQ(p.frame(), c.frame) << c.fps << " fps after " << c.steps << " frames";
    // Time is that of the shown frame, not the clock: at 15 fps after 3 steps it is 1/15 s,
    // although 1/10 s has run.
    EXPECT_NEAR(p.time(), static_cast<double>(c.frame) / c.fps, 1e-9);
    p.Stop();
  }
}

TEST_F(VideoPlayerTest, PrepareTakesTheDelayThenReportsOnce) {
  auto& p = MakePlayer(30, 90);
  int completed = 0;
  p.prepareCompleted.AddListener([&](VideoPlayer* v) {
    EXPECT_EQ(v, &p);
    ++completed;
  });
  p.Prepare();
  p.Prepare();  // asked again while preparing: one preparation
  // With a delay of 3, two frames are too few and the next Step completes it.
  rt.RunFrames(2);
  EXPECT_FALSE(p.isPrepared());
  rt.Step();
  EXPECT_TRUE(p.isPrepared());
  EXPECT_FALSE(p.isPlaying());
  rt.RunFrames(5);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(p.frame(), 0);  // prepared, not playing: the frame holds
}

TEST_F(VideoPlayerTest, PlayOnAnUnpreparedPlayerStartsWhenPrepared) {
  auto& p = MakePlayer(30, 90);
  // Play starts the preparation itself and takes effect once that is done.
  p.Play();
  EXPECT_FALSE(p.isPlaying());
  rt.RunFrames(3);
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.frame(), 0);
  rt.RunFrames(4);
  EXPECT_EQ(p.frame(), 4);
  auto plays = trace.Of("video");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].Str("state"), "play");
  // The single play event is stamped with frame 3, when playback began, not with the frame of the
  // request.
  EXPECT_EQ(plays[0].frame, 3);
}

TEST_F(VideoPlayerTest, AClipThatDoesNotLoopStopsOnItsLastFrame) {
  auto& p = MakePlayer(30, 90);
  auto& l = scene.CreateRoot("L").AddComponent<Listener>();
  p.loopPointReached.AddListener([&](VideoPlayer* v) { l.OnEnd(v); });
  StartPrepared(p);
  // The clip has 90 frames, 0 to 89, and at 30 fps each step advances one, so step 89 shows the
  // last and step 90 ends it.
  rt.RunFrames(89);
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.frame(), 89);
  EXPECT_EQ(l.ends, 0);
  rt.Step();  // the last frame has been shown for its time: three seconds in all
  EXPECT_FALSE(p.isPlaying());
  EXPECT_FALSE(p.isPaused());
  EXPECT_TRUE(p.isEnded());
  EXPECT_EQ(p.frame(), 89);
  EXPECT_EQ(l.ends, 1);
  // Further frames must not report the end again.
  rt.RunFrames(10);
  EXPECT_EQ(l.ends, 1);
  auto ev = trace.Of("video");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].Str("state"), "stop");
  EXPECT_EQ(ev[1].Int("frame"), 89);
  EXPECT_TRUE(ev[1].Bool("ended"));
  // Played again after its end it starts over.
  p.Play();
  // Frame 1 after a single step shows that the ended player was still prepared: a new preparation
  // would have held it at 0.
  rt.Step();
  EXPECT_EQ(p.frame(), 1);
}

TEST_F(VideoPlayerTest, ALoopingClipWrapsAndReportsEachLoop) {
  auto& p = MakePlayer(30, 10);
  p.isLooping = true;
  int loops = 0;
  p.loopPointReached.AddListener([&](VideoPlayer*) { ++loops; });
  StartPrepared(p);
  // With 10 frames, 25 steps wrap at 10 and at 20, which gives two reports and leaves frame 5.
  rt.RunFrames(25);
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.frame(), 5);
  EXPECT_EQ(loops, 2);
}

TEST_F(VideoPlayerTest, PauseHoldsTheFrameAndPlayResumesFromIt) {
  auto& p = MakePlayer(30, 900);
  StartPrepared(p);
  rt.RunFrames(10);
  p.Pause();
  EXPECT_TRUE(p.isPaused());
  EXPECT_FALSE(p.isPlaying());
  rt.RunFrames(30);
  EXPECT_EQ(p.frame(), 10);
  p.Play();
  EXPECT_FALSE(p.isPaused());
  rt.RunFrames(5);
  EXPECT_EQ(p.frame(), 15);
  p.SetFrame(0);  // as a sequencer rewinds before playing again
  rt.Step();
  EXPECT_EQ(p.frame(), 1);
  // A frame past the end is clamped to the last one, 900 - 1.
  p.SetFrame(5000);
  EXPECT_EQ(p.frame(), 899);

  auto ev = trace.Of("video");
  // Play, pause and play again; the two SetFrame calls add no event.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[1].Str("state"), "pause");
  EXPECT_EQ(ev[1].Int("frame"), 10);
  EXPECT_EQ(ev[2].Str("state"), "play");
  EXPECT_EQ(ev[2].Int("frame"), 10);
  EXPECT_EQ(ev[2].Str("path"), "/Sphere");
  EXPECT_EQ(ev[2].Str("clip"), "clips/Sphere");
}

TEST_F(VideoPlayerTest, StopHidingAndANewClipEachStopAndUnprepare) {
  auto& p = MakePlayer(30, 900);
  StartPrepared(p);
  rt.RunFrames(10);
  p.Stop();
  EXPECT_FALSE(p.isPrepared());
  EXPECT_FALSE(p.isPlaying());
  EXPECT_EQ(p.frame(), 0);

  StartPrepared(p);
  rt.RunFrames(4);
  p.gameObject().SetActive(false);
  EXPECT_FALSE(p.isPlaying());
  EXPECT_FALSE(p.isPrepared());
  p.gameObject().SetActive(true);  // shown again: playOnAwake plays it from the start
  // Hiding dropped the preparation, so 3 frames go to preparing again and 5 to playing, which
  // gives frame 5.
  rt.RunFrames(3 + 5);
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.frame(), 5);

  auto other = std::make_shared<VideoClip>("b.mp4", 50, 30);
  p.SetClip(other.get());
  EXPECT_FALSE(p.isPlaying());
  EXPECT_FALSE(p.isPrepared());
  // The frame count belongs to the new clip at once, before any preparation.
  EXPECT_EQ(p.frameCount(), 50u);
  // other is a local that is destroyed before the runtime, so the player's pointer to it is
  // cleared first.
  p.SetClip(nullptr);
  std::vector<std::string> states;
  for (auto& e : trace.Of("video")) states.push_back(e.Str("state"));
  // The three pairs come from Stop, hiding and the new clip. Clearing the clip adds nothing, since
  // the player had already stopped.
  EXPECT_EQ(states, (std::vector<std::string>{"play", "stop", "play", "stop", "play", "stop"}));
}

TEST_F(VideoPlayerTest, ReportsWhereItsSoundGoes) {
  auto& p = MakePlayer(30, 90);
  auto& speaker = scene.CreateRoot("Speaker").AddComponent<AudioSource>();
  p.audioOutputMode = VideoAudioOutputMode::AudioSource;
  p.SetTargetAudioSource(0, &speaker);
  // The route depends on both the mode and the target: a source gives its object's path, Direct
  // gives "direct" whatever the target, and AudioSource mode without a target gives "none". It
  // follows changes at once, even during playback.
  EXPECT_EQ(p.audioRoute(), "/Speaker");
  EXPECT_EQ(p.GetTargetAudioSource(0), &speaker);
  StartPrepared(p);
  EXPECT_EQ(trace.Of("video").back().Str("audio"), "/Speaker");
  p.audioOutputMode = VideoAudioOutputMode::Direct;
  EXPECT_EQ(p.audioRoute(), "direct");
  p.audioOutputMode = VideoAudioOutputMode::AudioSource;
  p.SetTargetAudioSource(0, nullptr);
  EXPECT_EQ(p.audioRoute(), "none");
}

TEST_F(VideoPlayerTest, MisuseIsLoggedAndChangesNothing) {
  auto& p = scene.CreateRoot("Empty").AddComponent<VideoPlayer>();
  p.Play();
  p.Prepare();
  rt.RunFrames(5);
  EXPECT_FALSE(p.isPlaying());
  EXPECT_FALSE(p.isPrepared());
  auto logs = trace.Of("log");
  // One message for Play and one for Prepare; the five frames after them add none.
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].Str("msg"), "VideoPlayer /Empty: cannot play without a clip");
  EXPECT_TRUE(trace.Of("video").empty());
}

TEST_F(VideoPlayerTest, ScenesSetClipPlayOnAwakeTargetsAndEndBindings) {
  auto clip = std::make_shared<VideoClip>("intro.mp4", 6, 30);
  // The name given here is the one that the "clip" field looks up in the scene below.
  rt.AddAsset("videos/intro", clip);
  // Object references are given as paths, "/Speaker" and "/Ears". With "dynamic" true the
  // operation receives the event's own argument, so the listener ends up holding the player.
  auto h = rt.LoadScene({"", "video.scene.json", R"({"scene": "V", "objects": [
    {"name": "Speaker", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false, "volume": 0.5}}]},
    {"name": "Ears", "components": [{"type": "VideoTestListener"}]},
    {"name": "Sphere", "components": [{"type": "VideoPlayer", "fields": {
      "clip": {"asset": "videos/intro"}, "playOnAwake": true, "audioOutputMode": "AudioSource",
      "targetAudioSources": [{"ref": "/Speaker"}],
      "loopPointReached": [{"target": "/Ears", "component": "VideoTestListener", "op": "OnEnd", "dynamic": true}]}}]}]})"});
  rt.Step();
  ASSERT_EQ(h.Status(), OperationStatus::Succeeded) << h.Error();
  auto* p = rt.FindPath("/Sphere")->GetComponent<VideoPlayer>();
  auto* ears = rt.FindPath("/Ears")->GetComponent<Listener>();
  EXPECT_EQ(p->clip(), clip.get());
  EXPECT_EQ(p->audioRoute(), "/Speaker");
  // Three frames prepare the clip and six play it: frames 0 to 5, with the end reported on the
  // sixth step.
  rt.RunFrames(3 + 6);
  EXPECT_EQ(ears->ends, 1);
  EXPECT_EQ(ears->last, p);

  // An unknown enum name fails the load, and the error must name both the field and the rejected
  // value.
  auto bad = rt.LoadScene({"", "bad.scene.json", R"({"objects": [{"name": "X", "components": [
    {"type": "VideoPlayer", "fields": {"audioOutputMode": "Loud"}}]}]})"});
  rt.Step();
  EXPECT_EQ(bad.Status(), OperationStatus::Failed);
  EXPECT_NE(bad.Error().find("audioOutputMode"), std::string::npos) << bad.Error();
  EXPECT_NE(bad.Error().find("Loud"), std::string::npos) << bad.Error();
}

}  // namespace

namespace {

// The trace and the runtime are on the heap so that the test can destroy them in the order it
// needs.
TEST(VideoPlayerScenes, ClosingASceneStopsPlayersWithoutAReport) {
  auto trace = std::make_unique<TraceLog>();
  auto rt = std::make_unique<Runtime>();
  rt->SetTraceSink(trace.get());
  MediaSettings::prepareDelayFrames = 1;
  VideoClip clip("a.mp4", 900, 30);
  AudioClip sound("a.ogg", 30);
  auto& o = rt->CreateScene("One").CreateRoot("Sphere");
  o.AddComponent<VideoPlayer>().SetClip(&clip);
  o.AddComponent<AudioSource>().SetClip(&sound);
  o.GetComponent<VideoPlayer>()->Play();
  o.GetComponent<AudioSource>()->Play();
  rt->RunFrames(5);
  ASSERT_TRUE(o.GetComponent<VideoPlayer>()->isPlaying());
  // Loading scene Two closes One while its video and sound still play; neither may send a stop
  // event. o belongs to One and is not used after this.
  rt->LoadScene({"", "two.json", R"({"scene": "Two", "objects": [{"name": "Other"}]})"});
  rt->Step();
  for (auto& e : trace->events) EXPECT_NE(e.Str("state"), "stop") << e.ev;
  // Playing again, then the runtime goes after its sink: nothing may report into it.
  auto& p = rt->FindPath("/Other")->AddComponent<VideoPlayer>();
  p.SetClip(&clip);
  p.Play();
  rt->RunFrames(3);
  // The player must still be playing here, or the shutdown below would have nothing to report and
  // the test would prove nothing.
  ASSERT_TRUE(p.isPlaying());
  trace.reset();
  // The runtime still has its sink pointer, now freed, so a report while closing would write to
  // dead memory. Resetting it here also ends the player before the local clips go out of scope.
  rt.reset();
}

}  // namespace
