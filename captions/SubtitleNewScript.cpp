/*
 * Turns a caption file into block times in video frames and runs the shared display on them,
 * clocked by the player's frame; the launch holds a guard so that both end together.
 */
#include "captions/SubtitleNewScript.h"

#include <algorithm>
#include <cmath>
#include <limits>

// 0.5 s at 25 fps is 12.5 and gives frame 12; 1.5 s is 37.5 and gives 38.
int SubtitleNewScript::FrameOf(double t, float fps) {
  // A cue thousands of hours away stays the last frame an int holds rather than wrapping round.
  const double f = std::nearbyint(static_cast<float>(t * static_cast<double>(fps)));
  return static_cast<int>(std::clamp<double>(f, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

engine::Routine SubtitleNewScript::launchSubs(engine::Ref<engine::VideoPlayer> videoSubs, engine::TextAsset* subFile,
                                              float FPS, engine::Ref<engine::Text> UItextfile) {
  Subtitle = subFile;
  framerate = FPS;
  auto blocks = SubtitleBlock::ParseFile(subFile);
  std::vector<SubtitleTiming> timing;
  for (auto& b : blocks) timing.push_back({double(FrameOf(b.From, FPS)), double(FrameOf(b.To, FPS))});
  // These show the first block; a file without blocks leaves the values of the launch before.
  if (!timing.empty()) {
    frames_From = static_cast<int>(timing[0].from);
    frames_To = static_cast<int>(timing[0].to);
  }
  SubtitleClock clock = [videoSubs]() -> std::optional<double> {
    // A destroyed player reads as no time, which makes the display clear its line and end.
    if (!videoSubs) return std::nullopt;
    return static_cast<double>(videoSubs->frame());
  };
  SubtitleDisplayGuard guard(
      this, StartCoroutine(RunSubtitleDisplay(std::move(blocks), std::move(timing), std::move(clock), UItextfile)));
  co_await engine::WaitNextFrame{};
  co_await guard.display;
}

void SubtitleNewScript::Bind(engine::ClassBuilder<SubtitleNewScript>& c) {
  c.Field("Subtitle", &SubtitleNewScript::Subtitle);
}
ENGINE_REGISTER_COMPONENT(SubtitleNewScript, "SubtitleNewScript")
