/*
 * Takes a filled-in profile from the form to the update check. Accepting hides the form, stores
 * the values and shows the CorrectUI objects; the continue button then hides those and starts the
 * check.
 */
#include "profile/RegisterControl.h"

#include "delivery/UpdateChecker.h"
#include "launch/CustomFunction.h"
#include "platform/device.h"
#include "profile/RegisterForm.h"
#include "store/LocalDBManager.h"

namespace VelApp {

// Replaces whatever the scene bound to updateChecker with the component found on this same object.
void RegisterControl::Start() { updateChecker = GetComponent<UpdateChecker>(); }

// Tests only for emptiness, so a single space counts as filled in. A missing view gives false,
// which also stops OnAcceptButtonClick before the view is read.
bool RegisterControl::AreAllFieldsFilledIn() const {
  return view && !view->Username().empty() && !view->LastName().empty() && !view->Email().empty() &&
         !view->Country().empty() && !view->Speciality().empty();
}

void RegisterControl::OnAcceptButtonClick() {
  if (!AreAllFieldsFilledIn()) return;
  // Frees all four orientations once the form is done; RegisterOrientationManager narrows them to
  // portrait again when the update check is reached.
  engine::Screen::SetAutorotateToLandscapeLeft(true);
  engine::Screen::SetAutorotateToLandscapeRight(true);
  engine::Screen::SetAutorotateToPortrait(true);
  engine::Screen::SetAutorotateToPortraitUpsideDown(true);
  // The form can be hidden before its values are read, because RegisterForm clears its inputs when
  // it is enabled, not when it is disabled.
  if (RegistroUI) RegistroUI->SetActive(false);
  SaveInfoandContinue();
}

void RegisterControl::SaveInfoandContinue() {
  LocalDBManager::StoreRegistroInfos(view->Username(), view->LastName(), view->Email(), view->Country(), view->Speciality());
  LocalDBManager::StoreRegistroDate();
  CustomFunction::GoArraySetActive(CorrectUI, true);
}

void RegisterControl::Continue_BtnClick() {
  if (CustomFunction::IsGoArrayActiveSelf(CorrectUI)) CustomFunction::GoArraySetActive(CorrectUI, false);
  // Runs even if the CorrectUI objects were already hidden.
  if (updateChecker) updateChecker->CheckUpdate();
}

void RegisterControl::Bind(engine::ClassBuilder<RegisterControl>& c) {
  c.Field("view", &RegisterControl::view)
      .Field("RegistroUI", &RegisterControl::RegistroUI)
      .Field("CorrectUI", &RegisterControl::CorrectUI)
      .Field("updateChecker", &RegisterControl::updateChecker);
  c.Operation("OnAcceptButtonClick", &RegisterControl::OnAcceptButtonClick)
      .Operation("SaveInfoandContinue", &RegisterControl::SaveInfoandContinue)
      .Operation("Continue_BtnClick", &RegisterControl::Continue_BtnClick);
}

}  // namespace VelApp

ENGINE_REGISTER_COMPONENT(VelApp::RegisterControl, "RegisterControl")
