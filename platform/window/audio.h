#pragma once
// Sound: whole clips decoded by FFmpeg (WAV, Ogg, the sound track of a video) to 48 kHz stereo,
// and a mixer on the SDL audio device that plays voices at a position, a volume and a state the
// main thread sets each frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::window {

constexpr int kMixRate = 48000;
// Sound is held decoded whole: a longer clip (or one whose rate makes it so) is refused rather
// than decoded into gigabytes.
constexpr int64_t kMaxSoundSeconds = 10 * 60;
constexpr int kMinSampleRate = 1000, kMaxSampleRate = 768000;

struct Pcm {
  std::vector<float> samples;  // interleaved stereo at kMixRate
  int64_t frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

// The first audio stream of the file; throws std::runtime_error "FILE: cannot decode the sound: why",
// also for one longer than kMaxSoundSeconds or of a rate outside kMinSampleRate to kMaxSampleRate.
std::shared_ptr<const Pcm> DecodeAudio(const std::string& path);

class Mixer {
 public:
  // Opens the default audio device (unless told not to: then Mix is called by hand); without
  // one the mixer stays silent and says why in error().
  explicit Mixer(bool openDevice = true);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;
  const std::string& error() const { return error_; }

  // A voice per player: set what it plays. A position further than `slack` seconds from where the
  // voice is moves it there (a seek); closer ones let it play on undisturbed.
  int AddVoice();
  void RemoveVoice(int id);
  void SetVoice(int id, std::shared_ptr<const Pcm> pcm, bool playing, double seconds, float volume, bool loop,
                double slack = 0.15);
  // The next `frames` frames of interleaved stereo, as the device asks for them; voices move on.
  void Mix(float* out, int frames);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string error_;
};

}  // namespace engine::window
