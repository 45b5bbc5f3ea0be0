// Sound: clips of each kind the demo has decoded to 48 kHz stereo, and the mixer's voices as the
// device would hear them (mixed by hand here, so no device and no waiting).
#include "platform/window/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tests/platform/window/window_fixture.h"

namespace {

using engine::window::DecodeAudio;
using engine::window::kMixRate;
using engine::window::Mixer;
using engine::window::Pcm;

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = window_test::MakeTempDir("ward360-audio");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Make(const std::string& name, const std::string& args) {
    std::string out = (dir_ / name).string();
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out;
  }
  static double Rms(const float* s, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += static_cast<double>(s[i]) * s[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
  }
  std::filesystem::path dir_;
};

TEST_F(AudioTest, EachKindOfClipDecodesToASecondOfStereoAtTheMixRate) {
  const std::string sine = "-f lavfi -i sine=frequency=440:duration=1:sample_rate=";
  struct Case {
    const char* name;
    std::string args;
  } cases[] = {
      {"mono.wav", sine + "22050 -ac 1"},
      {"card.ogg", sine + "44100 -ac 2 -c:a libvorbis"},
      {"clip.mp4", "-f lavfi -i testsrc2=s=64x32:r=30:d=1 " + sine + "48000 -c:v libx264 -c:a aac -shortest"},
  };
  for (auto& c : cases) {
    auto pcm = DecodeAudio(Make(c.name, c.args));
    EXPECT_NEAR(static_cast<double>(pcm->frames()), kMixRate, kMixRate * 0.05) << c.name;
    // lavfi's sine of amplitude 1/8, spread over both channels at -3 dB.
    EXPECT_NEAR(Rms(pcm->samples.data(), pcm->samples.size()), 0.125 / 2, 0.005) << c.name;
    EXPECT_NEAR(pcm->samples[2 * 1000], pcm->samples[2 * 1000 + 1], 1e-6) << c.name << ": the same on both sides";
  }
}

// A WAV file of 8-bit mono samples at the rate given.
std::string Wav(uint32_t rate, uint32_t samples) {
  auto le = [](uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return out;
  };
  std::string fmt = le(1, 2) + le(1, 2) + le(rate, 4) + le(rate, 4) + le(1, 2) + le(8, 2);
  std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(samples, 4) + std::string(samples, '\x80');
  return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

TEST_F(AudioTest, FilesThatAreNoSoundOrTooLongAreRefusedWithTheirNames) {
  struct Case {
    const char* name;
    std::string bytes, message;
  } cases[] = {
      {"noise.ogg", "not a sound", "noise.ogg: cannot decode the sound"},
      // 8 KB that would decode to more than two hours at the mix rate.
      {"slow.wav", Wav(1, 8000), "slow.wav: cannot decode the sound: a rate of 1 samples a second"},
      {"fast.wav", Wav(788537152, 8000), "fast.wav: cannot decode the sound: a rate of 788537152"},
      {"long.wav", Wav(1000, 601 * 1000), "long.wav: cannot decode the sound: longer than 10 minutes"},
  };
  for (auto& c : cases) {
    std::ofstream(dir_ / c.name, std::ios::binary) << c.bytes;
    try {
      DecodeAudio((dir_ / c.name).string());
      ADD_FAILURE() << "decoded " << c.name;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST_F(AudioTest, VoicesPlayFromWhereTheirPlayersAreAndStopLoopOrPauseAsTheyDo) {
  // A second that says where it is: frame i is i / N on the left, -i / N on the right.
  constexpr int N = kMixRate;
  auto ramp = std::make_shared<Pcm>();
  for (int i = 0; i < N; ++i) ramp->samples.insert(ramp->samples.end(), {float(i) / N, -float(i) / N});
  Mixer m(false);
  std::vector<float> out(2 * 100);
  auto mix = [&] {
    m.Mix(out.data(), 100);
    return out;
  };
  int a = m.AddVoice();
  auto at = [&](double seconds, float volume = 1, bool playing = true, bool loop = false) {
    m.SetVoice(a, ramp, playing, seconds, volume, loop);
  };
  at(0);
  EXPECT_FLOAT_EQ(mix()[2 * 10], 10.0f / N);
  EXPECT_FLOAT_EQ(mix()[2 * 10 + 1], -110.0f / N) << "it moved on by what was mixed";
  // The player's clock a little off (under 0.15 s): no jump. Far off: a seek.
  at(0.1);
  EXPECT_FLOAT_EQ(mix()[0], 200.0f / N);
  at(0.5, 0.5f);
  EXPECT_FLOAT_EQ(mix()[0], 0.5f * 24000 / N) << "half as loud";
  at(1.0 - 50.0 / N);
  auto ending = mix();
  EXPECT_FLOAT_EQ(ending[2 * 49], float(N - 1) / N);
  EXPECT_FLOAT_EQ(ending[2 * 50], 0) << "ended, it is silent";
  at(0.5);
  mix();
  at(1.0 - 50.0 / N, 1, true, true);
  auto looped = mix();
  EXPECT_FLOAT_EQ(looped[2 * 50], 0);
  EXPECT_FLOAT_EQ(looped[2 * 51], 1.0f / N) << "looping, it starts again";
  at(0, 1, false);
  EXPECT_FLOAT_EQ(Rms(mix().data(), 200), 0) << "paused";

  // Two voices add up, never beyond full scale.
  auto loud = std::make_shared<Pcm>();
  loud->samples.assign(2 * 1000, 0.8f);
  int b = m.AddVoice(), c = m.AddVoice();
  m.SetVoice(b, loud, true, 0, 1, false);
  m.SetVoice(c, loud, true, 0, 1, false);
  EXPECT_FLOAT_EQ(mix()[0], 1.0f);
  m.RemoveVoice(c);
  EXPECT_FLOAT_EQ(mix()[0], 0.8f);
}

}  // namespace
