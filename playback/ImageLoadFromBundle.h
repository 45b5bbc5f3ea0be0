#pragma once
// Loads a sprite from the content's packages into the image element of its object when the
// object first runs; the sprite stays until the object goes.
#include <memory>

#include "platform/asset_delivery.h"
#include "platform/engine.h"
#include "platform/widgets.h"

class ImageLoadFromBundle : public engine::Component {
 public:
  engine::AssetReference imageSpriteRef;
  engine::Ref<engine::Image> image;

  void Start() override;
  void OnDestroy() override;
  static void Bind(engine::ClassBuilder<ImageLoadFromBundle>& c);

 private:
  engine::Routine Load();
  engine::OperationHandle<std::shared_ptr<engine::Asset>> handle_;
};
