/*
 * Start finds the image and begins the load, so an object without an image requests nothing.
 * OnDestroy takes the loaded sprite back off the image and then releases the handle.
 */
#include "playback/ImageLoadFromBundle.h"

void ImageLoadFromBundle::Start() {
  image = GetComponent<engine::Image>();
  if (image) (void)StartCoroutine(Load());
}

engine::Routine ImageLoadFromBundle::Load() {
  handle_ = engine::AssetDelivery::LoadAssetAsync<engine::Sprite>(imageSpriteRef.key);
  auto h = handle_;
  co_await h;
  // After a failed load the image keeps the sprite it had.
  if (h.Status() == engine::OperationStatus::Succeeded && image)
    image->SetSprite(dynamic_cast<engine::Sprite*>(h.Result().get()));
}

void ImageLoadFromBundle::OnDestroy() {
  // The image lets go of the sprite before the handle frees it.
  if (image && !image->destroyed() && handle_.IsDone() && handle_.Status() == engine::OperationStatus::Succeeded &&
      image->sprite() == handle_.Result().get())
    image->SetSprite(nullptr);
  handle_.Release();
}

void ImageLoadFromBundle::Bind(engine::ClassBuilder<ImageLoadFromBundle>& c) {
  c.Field("imageSpriteRef", &ImageLoadFromBundle::imageSpriteRef);
}
ENGINE_REGISTER_COMPONENT(ImageLoadFromBundle, "ImageLoadFromBundle")
