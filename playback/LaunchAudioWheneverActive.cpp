/*
 * Awake looks up the audio source once and each OnEnable plays it; without a source nothing
 * happens.
 */
#include "playback/LaunchAudioWheneverActive.h"

void LaunchAudioWheneverActive::Awake() { audioSource = GetComponent<engine::AudioSource>(); }

void LaunchAudioWheneverActive::OnEnable() {
  if (audioSource) audioSource->Play();
}

void LaunchAudioWheneverActive::Bind(engine::ClassBuilder<LaunchAudioWheneverActive>&) {}
ENGINE_REGISTER_COMPONENT(LaunchAudioWheneverActive, "LaunchAudioWheneverActive")
