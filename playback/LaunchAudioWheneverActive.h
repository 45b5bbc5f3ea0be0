#pragma once
// Plays its object's sound from the start each time the object is shown.
#include "platform/engine.h"
#include "platform/media.h"

class LaunchAudioWheneverActive : public engine::Component {
 public:
  engine::Ref<engine::AudioSource> audioSource;

  void Awake() override;
  void OnEnable() override;
  static void Bind(engine::ClassBuilder<LaunchAudioWheneverActive>& c);
};
