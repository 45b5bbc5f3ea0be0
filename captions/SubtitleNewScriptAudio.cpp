#include "captions/SubtitleNewScriptAudio.h"

engine::Routine SubtitleNewScriptAudio::launchSubs(engine::AudioSource* audioSubs, engine::TextAsset* subFile,
                                                   engine::Text* UItextfile) {
  Subtitle = subFile;
  auto blocks = SubtitleBlock::ParseFile(subFile);
  std::vector<SubtitleTiming> timing;
  for (auto& b : blocks) timing.push_back({b.From, b.To});
  std::function<double()> clock = [audioSubs] { return audioSubs ? static_cast<double>(audioSubs->time()) : 0.0; };
  SubtitleDisplayGuard guard(
      this, StartCoroutine(RunSubtitleDisplay(std::move(blocks), std::move(timing), std::move(clock), UItextfile)));
  co_await engine::WaitNextFrame{};
  co_await guard.display;
}

void SubtitleNewScriptAudio::Bind(engine::ClassBuilder<SubtitleNewScriptAudio>& c) {
  c.Field("Subtitle", &SubtitleNewScriptAudio::Subtitle);
}
ENGINE_REGISTER_COMPONENT(SubtitleNewScriptAudio, "SubtitleNewScriptAudio")
