#pragma once
// The audio source component. Headless, a source plays no sound: it keeps its playback time and
// advances it with the runtime's clock in the media phase of each frame. At the end of a clip that
// does not loop it stops (time back to 0). A source stops when its object is hidden or it is
// disabled. Changes of state report "audio" trace events: path, state (play, pause, stop), time.
#include "platform/engine/object.h"
#include "platform/engine/registry.h"
#include "platform/media/clips.h"
#include "platform/media/media_clock.h"

namespace engine {

class AudioSource : public Component, private media_detail::Ticking {
 public:
  bool playOnAwake = true;
  bool loop = false;

  AudioClip* clip() const { return clip_; }
  void SetClip(AudioClip* c);
  float volume() const { return volume_; }
  void SetVolume(float v);  // clamped to 0..1

  // From the start, also when already playing.
  void Play();
  void Stop();
  void Pause();
  void UnPause();
  bool isPlaying() const { return playing_; }
  bool isPaused() const { return paused_; }
  // Seconds into the clip.
  float time() const { return static_cast<float>(time_); }
  void SetTime(float seconds);

  void OnEnable() override;
  void OnDisable() override;

  static void Bind(ClassBuilder<AudioSource>& c);

 private:
  void MediaTick() override;
  void TraceState(const char* state, bool ended = false);

  AudioClip* clip_ = nullptr;
  float volume_ = 1;
  bool playing_ = false, paused_ = false, traced_ = false;
  double time_ = 0;
  int64_t playStartFrame_ = -1;
};

}  // namespace engine
