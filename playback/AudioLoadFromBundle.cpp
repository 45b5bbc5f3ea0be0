/*
 * Start launches a coroutine that loads the clip named by imageSpriteRef, and OnDestroy undoes its
 * work, with handle_ holding the load in between. audioclip follows the clip in use: at first the
 * source's own, then the loaded one.
 */
#include "playback/AudioLoadFromBundle.h"

void AudioLoadFromBundle::Start() {
  auto* source = GetComponent<engine::AudioSource>();
  audioclip = source ? source->clip() : nullptr;
  if (source && imageSpriteRef.RuntimeKeyIsValid()) (void)StartCoroutine(Load());
}

engine::Routine AudioLoadFromBundle::Load() {
  handle_ = engine::AssetDelivery::LoadAssetAsync<engine::AudioClip>(imageSpriteRef.key);
  auto h = handle_;
  co_await h;
  if (h.Status() != engine::OperationStatus::Succeeded) co_return;
  auto* clip = dynamic_cast<engine::AudioClip*>(h.Result().get());
  if (!clip) co_return;
  audioclip = clip;
  // Looked up afresh, since the source found in Start may have gone during the wait.
  if (auto* source = GetComponent<engine::AudioSource>()) source->SetClip(clip);
}

void AudioLoadFromBundle::OnDestroy() {
  // The source lets go of the clip before the handle frees it.
  if (auto* source = GetComponent<engine::AudioSource>();
      source && audioclip && source->clip() == audioclip && handle_.IsDone() && handle_.Result().get() == audioclip)
    source->SetClip(nullptr);
  audioclip = nullptr;
  handle_.Release();
}

void AudioLoadFromBundle::Bind(engine::ClassBuilder<AudioLoadFromBundle>& c) {
  c.Field("imageSpriteRef", &AudioLoadFromBundle::imageSpriteRef);
}
ENGINE_REGISTER_COMPONENT(AudioLoadFromBundle, "AudioLoadFromBundle")
