/*
 * Keeps a source's playback as two flags and a time. Play and UnPause set it running, MediaTick
 * moves the time on, and Stop, Pause or the clip's end halt it. OnEnable joins the media clock and
 * OnDisable leaves it, so ticks come only in between. TraceState reports changes and remembers in
 * traced_ whether a stop is still owed.
 */
#include "platform/media/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/runtime.h"

namespace engine {

void AudioSource::SetClip(AudioClip* c) {
  if (c == clip_) return;
  // Comes before the assignment so that the stop event names the old clip.
  Stop();
  clip_ = c;
}

void AudioSource::SetVolume(float v) { volume_ = std::clamp(v, 0.0f, 1.0f); }

void AudioSource::Play() {
  if (!clip_) return;  // engines play nothing, silently, without a clip
  if (!isActiveAndEnabled()) {
    Runtime::Current().LogError("AudioSource " + gameObject().path() + ": cannot play while inactive or disabled");
    return;
  }
  time_ = 0;
  playing_ = true;
  paused_ = false;
  playStartFrame_ = Runtime::Current().frameCount();
  TraceState("play");
}

void AudioSource::Stop() {
  bool wasReported = traced_;
  playing_ = paused_ = false;
  time_ = 0;
  if (wasReported) TraceState("stop");
}

void AudioSource::Pause() {
  if (!playing_) return;
  playing_ = false;
  paused_ = true;
  TraceState("pause");
}

void AudioSource::UnPause() {
  if (!paused_) return;
  paused_ = false;
  playing_ = true;
  playStartFrame_ = Runtime::Current().frameCount();
  TraceState("play");
}

void AudioSource::SetTime(float seconds) {
  float length = clip_ ? clip_->length : 0.0f;
  time_ = std::clamp(static_cast<double>(seconds), 0.0, static_cast<double>(length));
}

void AudioSource::OnEnable() {
  media_detail::Join(this);
  if (playOnAwake && clip_) Play();
}

void AudioSource::OnDisable() {
  media_detail::Leave(this);
  // Clearing the flag first keeps the Stop below silent.
  if (media_detail::ClosingScene(*this)) traced_ = false;
  Stop();
}

void AudioSource::MediaTick() {
  auto& rt = Runtime::Current();
  // The frame that started or resumed playback adds no time.
  if (!playing_ || !clip_ || rt.frameCount() == playStartFrame_) return;
  time_ += rt.deltaTime();
  double length = clip_->length;
  if (time_ < length) return;
  if (loop && length > 0) {
    // Keeps the overshoot: in a 2 s clip, 2.03 becomes 0.03. A looping clip of length 0 ends
    // instead, since fmod by 0 gives NaN.
    time_ = std::fmod(time_, length);
    return;
  }
  // The event carries the end time, so it goes out before the reset to 0. It also clears traced_,
  // so a later Stop reports nothing.
  time_ = length;
  TraceState("stop", true);
  playing_ = false;
  time_ = 0;
}

void AudioSource::TraceState(const char* state, bool ended) {
  traced_ = std::string_view(state) != "stop";
  auto& rt = Runtime::Current();
  if (!rt.tracing()) return;
  std::vector<TraceField> f{{"path", gameObject().path()}, {"state", state}, {"time", time_}};
  if (clip_ && !clip_->key.empty()) f.emplace_back("clip", clip_->key);
  if (ended) f.emplace_back("ended", true);
  rt.Trace("audio", f);
}

void AudioSource::Bind(ClassBuilder<AudioSource>& c) {
  c.Field("clip", &AudioSource::clip_)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Field("loop", &AudioSource::loop)
      .Field("volume", &AudioSource::volume_);
  c.Operation("Play", &AudioSource::Play)
      .Operation("Stop", &AudioSource::Stop)
      .Operation("Pause", &AudioSource::Pause)
      .Operation("UnPause", &AudioSource::UnPause);
}

ENGINE_REGISTER_COMPONENT(AudioSource, "AudioSource")

}  // namespace engine
