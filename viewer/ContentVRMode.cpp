/*
 * Start swaps the flat objects for the VR ones once, on the word of InVR, which asks the running
 * subsystems first and the stored isVRPlatform second.
 */
#include "viewer/ContentVRMode.h"

#include "launch/CustomFunction.h"
#include "platform/local_store.h"
#include "platform/xr.h"

bool ContentVRMode::InVR() {
  if (engine::XRService::Get().subsystemsRunning()) return true;
  auto& store = engine::LocalStore::Get();
  return store.HasKey("isVRPlatform") && store.GetInt("isVRPlatform") == 1;
}

void ContentVRMode::Start() {
  if (!InVR()) return;
  CustomFunction::GoArraySetActive(flatObjects, false);
  CustomFunction::GoArraySetActive(vrObjects, true);
  // XR can be stopped here only when the stored value alone answered for VR; with XR already
  // running, the object stays as it was.
  if (xrInitObject && !engine::XRService::Get().subsystemsRunning()) xrInitObject->SetActive(true);
  for (auto* c : curvedCanvases)
    if (c) c->SetControlMethodToGaze();
}

void ContentVRMode::Bind(engine::ClassBuilder<ContentVRMode>& c) {
  c.Field("vrObjects", &ContentVRMode::vrObjects)
      .Field("flatObjects", &ContentVRMode::flatObjects)
      .Field("xrInitObject", &ContentVRMode::xrInitObject)
      .Field("curvedCanvases", &ContentVRMode::curvedCanvases);
}
ENGINE_REGISTER_COMPONENT(ContentVRMode, "ContentVRMode")
