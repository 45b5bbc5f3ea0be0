#pragma once
// The caption driver of audio cards: its clock is the audio source's playback time in seconds.
#include "captions/SubtitleBlock.h"

class SubtitleNewScriptAudio : public engine::Component {
 public:
  engine::TextAsset* Subtitle = nullptr;

  // As the video driver's: stopping the launch's handle stops its display.
  engine::Routine launchSubs(engine::Ref<engine::AudioSource> audioSubs, engine::TextAsset* subFile,
                             engine::Ref<engine::Text> UItextfile);

  static void Bind(engine::ClassBuilder<SubtitleNewScriptAudio>& c);
};
