/*
 * Runs the shared caption display on an audio source's playback time, inside a guard that stops it
 * when the launch ends.
 */
#include "captions/SubtitleNewScriptAudio.h"

engine::Routine SubtitleNewScriptAudio::launchSubs(engine::Ref<engine::AudioSource> audioSubs,
                                                   engine::TextAsset* subFile, engine::Ref<engine::Text> UItextfile) {
  Subtitle = subFile;
  auto blocks = SubtitleBlock::ParseFile(subFile);
  std::vector<SubtitleTiming> timing;
  // The clock counts seconds, as the blocks do, so their times need no conversion.
  for (auto& b : blocks) timing.push_back({b.From, b.To});
  SubtitleClock clock = [audioSubs]() -> std::optional<double> {
    // Once the source is gone the display takes its caption off and ends.
    if (!audioSubs) return std::nullopt;
    return static_cast<double>(audioSubs->time());
  };
  SubtitleDisplayGuard guard(
      this, StartCoroutine(RunSubtitleDisplay(std::move(blocks), std::move(timing), std::move(clock), UItextfile)));
  co_await engine::WaitNextFrame{};
  co_await guard.display;
}

void SubtitleNewScriptAudio::Bind(engine::ClassBuilder<SubtitleNewScriptAudio>& c) {
  c.Field("Subtitle", &SubtitleNewScriptAudio::Subtitle);
}
ENGINE_REGISTER_COMPONENT(SubtitleNewScriptAudio, "SubtitleNewScriptAudio")
