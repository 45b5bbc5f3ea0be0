/*
 * Performs a one-way switch from the flat view to VR. Start either calls GVRcardset at once, when
 * isVRPlatform is stored as 1, or shows the upright warning and leaves the rest to Update. Update
 * polls the orientation until it is landscape, locks the screen and schedules GVRcardset. Both
 * paths set flag, which ends the polling.
 */
#include "viewer/CatalogViewer.h"

#include "launch/OrientCheck.h"
#include "platform/device.h"
#include "platform/local_store.h"
#include "viewer/Tips.h"

namespace {
void Show(engine::GameObject* o, bool on) {
  if (o) o->SetActive(on);
}
}  // namespace

void CatalogViewer::Start() {
  auto& store = engine::LocalStore::Get();
  if (store.HasKey("isVRPlatform") && store.GetInt("isVRPlatform") == 1) {
    flag = true;
    GVRcardset();
    return;
  }
  Show(warningUI, true);
}

void CatalogViewer::Update() {
  if (flag) return;
  if (!OrientCheck::isLandScape()) {
    Show(GuideUI, true);
    return;
  }
  Show(warningUILand, true);
  Show(warningUI, false);
  // Set before the delay begins, so the following frames do not schedule the switch again.
  flag = true;
  auto& store = engine::LocalStore::Get();
  if (OrientCheck::isLandRightScape()) {
    store.SetInt("LandscapeRightVR", 1);
    Show(invertedCardboardIcon, true);
    Show(cardboardIcon, false);
  } else {
    store.SetInt("LandscapeRightVR", 0);
  }
  // The screen is locked to landscape left even for a right turn; the 1 stored above later makes
  // GVRcardset turn the scene by 180 degrees.
  engine::Screen::SetAutorotateToPortrait(false);
  engine::Screen::SetAutorotateToPortraitUpsideDown(false);
  engine::Screen::SetAutorotateToLandscapeRight(false);
  engine::Screen::SetAutorotateToLandscapeLeft(true);
  engine::Screen::SetOrientation(engine::ScreenOrientation::LandscapeLeft);
  // The text is the name that Bind registers for the method, so the two must stay the same.
  Invoke("GVRcardset", 3.0f);
}

void CatalogViewer::GVRcardset() {
  auto& store = engine::LocalStore::Get();
  if (AllsceneObj && store.HasKey("LandscapeRightVR") && store.GetInt("LandscapeRightVR") == 1)
    AllsceneObj->transform().SetEulerAngles({0, 180, 0});
  Show(GuideUI, false);
  Show(NormalCamera, false);
  // Kept so that the next Start of this scene, and ContentVRMode, go straight to VR.
  store.SetInt("isVRPlatform", 1);
  Show(xrInitObject, true);
  Show(GVRcamera, true);
  Show(EyeRaycasterObject, true);
  for (auto* canvas : curvedUISettings)
    if (canvas) canvas->SetControlMethodToGaze();
  // Tips that are hidden keep their place.
  if (tipGO && tipGO->activeSelf() && tips) tips->RightArrowButtonClick();
}

void CatalogViewer::OnApplicationQuit() { StopAllCoroutines(); }

void CatalogViewer::Bind(engine::ClassBuilder<CatalogViewer>& c) {
  using V = CatalogViewer;
  c.Field("warningUI", &V::warningUI)
      .Field("warningUILand", &V::warningUILand)
      .Field("GuideUI", &V::GuideUI)
      .Field("xrInitObject", &V::xrInitObject)
      .Field("GVRcamera", &V::GVRcamera)
      .Field("EyeRaycasterObject", &V::EyeRaycasterObject)
      .Field("NormalCamera", &V::NormalCamera)
      .Field("curvedUISettings", &V::curvedUISettings)
      .Field("cardboardIcon", &V::cardboardIcon)
      .Field("invertedCardboardIcon", &V::invertedCardboardIcon)
      .Field("AllsceneObj", &V::AllsceneObj)
      .Field("tips", &V::tips)
      .Field("tipGO", &V::tipGO);
  c.Operation("GVRcardset", &V::GVRcardset);
}
ENGINE_REGISTER_COMPONENT(CatalogViewer, "CatalogViewer")
