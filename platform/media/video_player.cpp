/*
 * Keeps a video player's playback as a set of flags plus a frame number. Play starts at once on a
 * prepared player; otherwise it goes through Prepare, and MediaTick starts playback when the delay
 * is over. Later ticks turn clock time into whole clip frames and keep the remainder in carry_.
 * Pause holds the current frame, while Stop also drops the preparation, so the next Play waits
 * again. TraceState reports the changes and remembers in traced_ whether a stop still has to be
 * reported.
 */
#include "platform/media/video_player.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/runtime.h"
#include "platform/media/audio_source.h"

namespace engine {

namespace {
// Clock deltas are floats: a 30 fps clip on the 30 fps clock must still step once per frame.
constexpr double kFrameEpsilon = 1e-4;
// Bounds how far one call can grow targets_: valid tracks are 0 to 63.
constexpr int kMaxAudioTracks = 64;

int64_t NowFrame() { return Runtime::Current().frameCount(); }
}  // namespace

void VideoPlayer::SetClip(VideoClip* c) {
  // Setting the same clip again leaves its playback running. For a new one, Stop must come before
  // the assignment so that its trace event still names the old clip.
  if (c == clip_) return;
  Stop();
  clip_ = c;
  frame_ = 0;
  ended_ = false;
}

void VideoPlayer::Prepare() {
  if (prepared_ || preparing_) return;
  if (!clip_) {
    Runtime::Current().LogError("VideoPlayer " + gameObject().path() + ": cannot prepare without a clip");
    return;
  }
  if (!isActiveAndEnabled()) {
    Runtime::Current().LogError("VideoPlayer " + gameObject().path() + ": cannot prepare while inactive or disabled");
    return;
  }
  preparing_ = true;
  // With the default delay of 3, a call in frame 100 is due in frame 103.
  prepareDue_ = NowFrame() + MediaSettings::prepareDelayFrames;
}

void VideoPlayer::Play() {
  if (playing_) return;
  if (!clip_) {
    Runtime::Current().LogError("VideoPlayer " + gameObject().path() + ": cannot play without a clip");
    return;
  }
  if (!isActiveAndEnabled()) {
    Runtime::Current().LogError("VideoPlayer " + gameObject().path() + ": cannot play while inactive or disabled");
    return;
  }
  if (!prepared_) {
    // The wish is remembered for MediaTick. If a preparation is already running, Prepare returns
    // early, so a second Play does not restart the delay.
    playWhenPrepared_ = true;
    paused_ = false;
    Prepare();
    return;
  }
  StartPlayback();
}

void VideoPlayer::StartPlayback() {
  // Only an ended clip rewinds; a paused one goes on from its current frame.
  if (ended_) {
    frame_ = 0;
    ended_ = false;
  }
  playing_ = true;
  paused_ = false;
  playWhenPrepared_ = false;
  playStartFrame_ = NowFrame();
  carry_ = 0;
  TraceState("play");
}

void VideoPlayer::Pause() {
  if (playing_) {
    playing_ = false;
    paused_ = true;
    TraceState("pause");
  } else if (playWhenPrepared_) {
    // Still preparing: it will wait, prepared, on its first frame.
    playWhenPrepared_ = false;
    paused_ = true;
    TraceState("pause");
  }
}

void VideoPlayer::Stop() {
  // Read before the reset. A player that was only prepared, or that already reported its end,
  // stops without an event.
  bool wasReported = traced_;
  preparing_ = prepared_ = playing_ = paused_ = ended_ = playWhenPrepared_ = false;
  frame_ = 0;
  carry_ = 0;
  if (wasReported) TraceState("stop");
}

void VideoPlayer::SetFrame(int64_t f) {
  // The count is unsigned, so zero must be caught before subtracting 1. A clip of 90 frames gives
  // 89; no clip or an empty one gives 0.
  int64_t last = clip_ && clip_->frameCount > 0 ? static_cast<int64_t>(clip_->frameCount) - 1 : 0;
  frame_ = std::clamp<int64_t>(f, 0, last);
  carry_ = 0;
  // Moving back from the end lets Play continue from the chosen frame instead of rewinding to 0.
  if (ended_ && frame_ < last) ended_ = false;
}

double VideoPlayer::time() const {
  double rate = frameRate();
  return rate > 0 ? static_cast<double>(frame_) / rate : 0.0;
}

// Rounds to the nearest frame: 0.99 s at 30 fps is 29.7, so frame 30. Without a clip the rate is 0
// and the result is frame 0.
void VideoPlayer::SetTime(double seconds) { SetFrame(static_cast<int64_t>(std::llround(seconds * frameRate()))); }

void VideoPlayer::SetTargetAudioSource(int track, AudioSource* source) {
  if (track < 0 || track >= kMaxAudioTracks) {
    Runtime::Current().LogError("VideoPlayer " + gameObject().path() + ": no audio track " + std::to_string(track));
    return;
  }
  // Skipped tracks get null: setting track 2 first makes three slots, with 0 and 1 empty.
  if (track >= static_cast<int>(targets_.size())) targets_.resize(track + 1, nullptr);
  targets_[track] = source;
}

AudioSource* VideoPlayer::GetTargetAudioSource(int track) const {
  if (track < 0 || track >= static_cast<int>(targets_.size())) return nullptr;
  return targets_[track];
}

std::string VideoPlayer::audioRoute() const {
  if (audioOutputMode == VideoAudioOutputMode::None || (clip_ && clip_->audioTrackCount <= 0)) return "none";
  if (audioOutputMode == VideoAudioOutputMode::Direct) return "direct";
  // Only track 0 decides the reported route.
  AudioSource* target = GetTargetAudioSource(0);
  if (!target || target->destroyed()) return "none";
  return target->gameObject().path();
}

void VideoPlayer::OnEnable() {
  media_detail::Join(this);
  if (playOnAwake && clip_) Play();
}

void VideoPlayer::OnDisable() {
  media_detail::Leave(this);
  // Must precede Stop: with traced_ cleared, Stop resets the player without reporting it.
  if (media_detail::ClosingScene(*this)) traced_ = false;
  Stop();
}

void VideoPlayer::MediaTick() {
  int64_t now = NowFrame();
  if (preparing_ && now >= prepareDue_) {
    preparing_ = false;
    prepared_ = true;
    prepareCompleted.Invoke(this);
    // Both flags are checked again because a listener may have called Stop, which clears them, or
    // Play, which has already started playback and cleared the wish.
    if (playWhenPrepared_ && prepared_) StartPlayback();
    return;  // the first frame shows now; advancing starts next frame
  }
  if (!playing_ || now == playStartFrame_ || !clip_ || clip_->frameCount == 0) return;
  // A 24 fps clip on a 30 fps clock gains 0.8 per tick: the sums 0.8, 1.6, 1.4, 1.2 and 1.0 give
  // 0, 1, 1, 1 and 1 steps, four clip frames in five ticks.
  carry_ += static_cast<double>(Runtime::Current().deltaTime()) * clip_->frameRate;
  auto steps = static_cast<int64_t>(std::floor(carry_ + kFrameEpsilon));
  if (steps <= 0) return;
  carry_ -= static_cast<double>(steps);
  int64_t count = static_cast<int64_t>(clip_->frameCount);
  int64_t next = frame_ + steps;
  if (next < count) {
    frame_ = next;
    return;
  }
  if (isLooping) {
    // Frame 88 of 90 plus 5 steps is 93, which wraps to 3. The event fires once per tick, even if
    // the steps span several loops.
    frame_ = next % count;
    loopPointReached.Invoke(this);
    return;
  }
  frame_ = count - 1;
  // The state is settled before the listeners run, so one that calls Play restarts the clip from
  // frame 0.
  playing_ = false;
  ended_ = true;
  TraceState("stop", true);
  loopPointReached.Invoke(this);
}

void VideoPlayer::TraceState(const char* state, bool ended) {
  // Updated even when tracing is off, so a later Stop still knows what came before it.
  traced_ = std::string_view(state) != "stop";
  auto& rt = Runtime::Current();
  if (!rt.tracing()) return;
  std::vector<TraceField> f{{"path", gameObject().path()}, {"state", state}, {"frame", frame_}};
  if (clip_ && !clip_->key.empty()) f.emplace_back("clip", clip_->key);
  if (std::string_view(state) == "play") f.emplace_back("audio", audioRoute());
  if (ended) f.emplace_back("ended", true);
  rt.Trace("video", f);
}

void VideoPlayer::Bind(ClassBuilder<VideoPlayer>& c) {
  // The names follow the order of the enumerators.
  RegisterEnum<VideoAudioOutputMode>("video audio output mode", {"None", "AudioSource", "Direct"});
  c.Field("clip", &VideoPlayer::clip_)
      .Field("playOnAwake", &VideoPlayer::playOnAwake)
      .Field("isLooping", &VideoPlayer::isLooping)
      .Field("audioOutputMode", &VideoPlayer::audioOutputMode)
      .Field("targetAudioSources", &VideoPlayer::targets_)
      .Field("prepareCompleted", &VideoPlayer::prepareCompleted)
      .Field("loopPointReached", &VideoPlayer::loopPointReached);
  c.Operation("Prepare", &VideoPlayer::Prepare)
      .Operation("Play", &VideoPlayer::Play)
      .Operation("Pause", &VideoPlayer::Pause)
      .Operation("Stop", &VideoPlayer::Stop);
}

ENGINE_REGISTER_COMPONENT(VideoPlayer, "VideoPlayer")

}  // namespace engine
