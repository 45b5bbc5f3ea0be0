/*
 * Checks how an audio source's playing state and time follow the runtime's clock. The fixture puts
 * one source with a two-second clip in a scene; tests call it, advance the clock by simulated
 * seconds, then compare its state with the "audio" and "log" events that the runtime sent to the
 * trace.
 */
#include <gtest/gtest.h>

#include "platform/media.h"
#include "tests/platform/device/trace_log.h"

using namespace engine;
using device_test::TraceLog;

namespace {

class AudioSourceTest : public ::testing::Test {
 protected:
  AudioSourceTest() {
    rt.SetTraceSink(&trace);
    rt.SetLogOutput([](std::string_view, bool) {});  // expected errors are asserted from the trace
    a.playOnAwake = false;
    clip->key = "audio/card1";
    a.SetClip(clip.get());
  }
  // trace comes before rt so that it outlives it; scene and a are references into rt and need it
  // built first.
  TraceLog trace;
  Runtime rt;
  Scene& scene = rt.CreateScene("S");
  std::shared_ptr<AudioClip> clip = std::make_shared<AudioClip>("card1.ogg", 2.0f);
  AudioSource& a = scene.CreateRoot("Card").AddComponent<AudioSource>();
};

TEST_F(AudioSourceTest, TimeFollowsTheClockAndPauseHoldsIt) {
  a.Play();
  EXPECT_TRUE(a.isPlaying());
  EXPECT_FLOAT_EQ(a.time(), 0);
  rt.RunSeconds(1);
  EXPECT_NEAR(a.time(), 1.0, 1e-4);
  a.Pause();
  EXPECT_FALSE(a.isPlaying());
  rt.RunSeconds(0.5);
  EXPECT_NEAR(a.time(), 1.0, 1e-4);
  a.UnPause();
  rt.RunSeconds(0.5);
  EXPECT_NEAR(a.time(), 1.5, 1e-4);
  a.Play();  // from the start again
  EXPECT_FLOAT_EQ(a.time(), 0);

  auto ev = trace.Of("audio");
  // Play, Pause, UnPause and the second Play give one event each; UnPause is reported as "play".
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[1].Str("state"), "pause");
  EXPECT_NEAR(ev[1].Num("time"), 1.0, 1e-4);
  EXPECT_EQ(ev[2].Str("state"), "play");
  EXPECT_EQ(ev[3].Str("path"), "/Card");
  EXPECT_EQ(ev[3].Str("clip"), "audio/card1");
}

TEST_F(AudioSourceTest, StopsAtTheEndUnlessItLoops) {
  a.Play();
  // The clip lasts 2.0 s: 1.9 is still inside it, and 0.2 more passes the end. The stop event
  // carries the clip's end, 2.0, not the 2.1 s that ran.
  rt.RunSeconds(1.9);
  EXPECT_TRUE(a.isPlaying());
  rt.RunSeconds(0.2);
  EXPECT_FALSE(a.isPlaying());
  EXPECT_FLOAT_EQ(a.time(), 0);
  auto end = trace.Of("audio").back();
  EXPECT_EQ(end.Str("state"), "stop");
  EXPECT_TRUE(end.Bool("ended"));
  EXPECT_NEAR(end.Num("time"), 2.0, 1e-4);

  a.loop = true;
  a.Play();
  rt.RunSeconds(5);
  EXPECT_TRUE(a.isPlaying());
  // Five seconds of a two-second loop are two full rounds and one second.
  EXPECT_NEAR(a.time(), 1.0, 1e-3);
}

TEST_F(AudioSourceTest, HidingStopsAndShowingPlaysOnAwake) {
  // The source is already awake, so the flag takes effect when the object is shown again below.
  a.playOnAwake = true;
  a.Play();
  rt.RunSeconds(1);
  a.gameObject().SetActive(false);
  EXPECT_FALSE(a.isPlaying());
  EXPECT_FLOAT_EQ(a.time(), 0);
  a.Play();  // hidden: refused with a message
  EXPECT_FALSE(a.isPlaying());
  EXPECT_EQ(trace.Of("log").size(), 1u);
  a.gameObject().SetActive(true);
  EXPECT_TRUE(a.isPlaying());
  EXPECT_FLOAT_EQ(a.time(), 0);

  a.SetClip(nullptr);
  EXPECT_FALSE(a.isPlaying());
  a.Play();  // nothing to play
  EXPECT_FALSE(a.isPlaying());
  // Volume is clamped to at most 1.
  a.SetVolume(3);
  EXPECT_FLOAT_EQ(a.volume(), 1);
}

}  // namespace
