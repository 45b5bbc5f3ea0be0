#pragma once
// The video player component. Headless, a player holds no picture: it keeps the current frame
// and advances it with the runtime's clock in the media phase of each frame (frameRate frames per
// second of clock time, one frame per frame for a 30 fps clip on the 30 fps clock).
//
// States: stopped -> (Prepare) preparing -> prepared -> (Play) playing <-> (Pause) paused
//         -> (end of a clip that does not loop) ended, on its last frame; Stop from anywhere.
// Play on an unprepared player prepares it first and starts when prepared. A player stops when
// its object is hidden or it is disabled, and a new clip stops it, as engine users expect.
// Changes of state report "video" trace events: path, state (play, pause, stop), frame.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/events.h"
#include "platform/engine/object.h"
#include "platform/engine/registry.h"
#include "platform/media/clips.h"
#include "platform/media/media_clock.h"

namespace engine {

class AudioSource;

struct MediaSettings {
  // Frames between Prepare and isPrepared (a decoder's start-up, headless).
  static inline int prepareDelayFrames = 3;
};

enum class VideoAudioOutputMode { None, AudioSource, Direct };

class VideoPlayer : public Component, private media_detail::Ticking {
 public:
  bool playOnAwake = true;
  bool isLooping = false;
  VideoAudioOutputMode audioOutputMode = VideoAudioOutputMode::Direct;
  SceneEvent<VideoPlayer*> prepareCompleted;
  SceneEvent<VideoPlayer*> loopPointReached;

  VideoClip* clip() const { return clip_; }
  void SetClip(VideoClip* c);

  void Prepare();
  void Play();
  void Pause();
  void Stop();

  bool isPrepared() const { return prepared_; }
  bool isPlaying() const { return playing_; }
  bool isPaused() const { return paused_; }
  // Reached the end of a clip that does not loop (the last frame stays shown).
  bool isEnded() const { return ended_; }

  int64_t frame() const { return frame_; }
  // Clamped to the clip's frames.
  void SetFrame(int64_t f);
  uint64_t frameCount() const { return clip_ ? clip_->frameCount : 0; }
  double frameRate() const { return clip_ ? clip_->frameRate : 0.0; }
  double length() const { return clip_ ? clip_->length() : 0.0; }
  double time() const;
  void SetTime(double seconds);

  // Where the clip's audio goes when audioOutputMode is AudioSource.
  void SetTargetAudioSource(int track, AudioSource* source);
  AudioSource* GetTargetAudioSource(int track) const;
  // "direct", "none", or the path of the audio source the sound plays through.
  std::string audioRoute() const;

  void OnEnable() override;
  void OnDisable() override;

  static void Bind(ClassBuilder<VideoPlayer>& c);

 private:
  void MediaTick() override;
  void StartPlayback();
  void TraceState(const char* state, bool ended = false);

  VideoClip* clip_ = nullptr;
  std::vector<AudioSource*> targets_;  // by audio track
  bool preparing_ = false, prepared_ = false, playing_ = false, paused_ = false, ended_ = false;
  bool playWhenPrepared_ = false;
  bool traced_ = false;  // a play or pause was reported since the last stop
  int64_t prepareDue_ = 0;
  int64_t frame_ = 0;
  int64_t playStartFrame_ = -1;  // the runtime frame in which playback (re)started
  double carry_ = 0;             // fraction of a clip frame not yet shown
};

}  // namespace engine
