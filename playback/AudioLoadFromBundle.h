#pragma once
// Loads an audio clip from the content's packages when its object first runs, and gives it to
// the object's audio source, which keeps playing what it had until the clip arrives.
#include <memory>

#include "platform/asset_delivery.h"
#include "platform/engine.h"
#include "platform/media.h"

class AudioLoadFromBundle : public engine::Component {
 public:
  engine::AssetReference imageSpriteRef;
  engine::AudioClip* audioclip = nullptr;

  void Start() override;
  void OnDestroy() override;
  static void Bind(engine::ClassBuilder<AudioLoadFromBundle>& c);

 private:
  engine::Routine Load();
  engine::OperationHandle<std::shared_ptr<engine::Asset>> handle_;
};
