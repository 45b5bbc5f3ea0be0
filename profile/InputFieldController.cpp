/*
 * Sets the alpha of an input's background from its editing state. Start finds the image and the
 * input and applies the resting alpha; the edit events, bound as operations, then switch between
 * resting and full.
 */
#include "profile/InputFieldController.h"

namespace VelApp::UI {

void InputFieldController::Start() {
  // Without a child named Background, the image bound by the scene is kept.
  if (auto* back = gameObject().FindChild("Background")) BackImage = back->GetComponent<engine::Image>();
  advInputField = GetComponent<engine::InputField>();
  SetBackAlpha(normalAlpha);
}

// Colour is reset to white each time, so a tint set on the image does not last.
void InputFieldController::SetBackAlpha(float a) {
  if (BackImage) BackImage->SetColor({1, 1, 1, a});
}

void InputFieldController::BeginEditEvent() { SetBackAlpha(fullAlpha); }

// A missing input counts as empty and gets the resting alpha.
void InputFieldController::EndEditEvent() {
  bool empty = !advInputField || advInputField->text().empty();
  SetBackAlpha(empty ? normalAlpha : fullAlpha);
}

void InputFieldController::InputFieldChangedEvent(std::string) {}

void InputFieldController::Bind(engine::ClassBuilder<InputFieldController>& c) {
  c.Field("normalAlpha", &InputFieldController::normalAlpha)
      .Field("BackImage", &InputFieldController::BackImage)
      .Field("advInputField", &InputFieldController::advInputField);
  c.Operation("BeginEditEvent", &InputFieldController::BeginEditEvent)
      .Operation("EndEditEvent", &InputFieldController::EndEditEvent)
      .Operation("InputFieldChangedEvent", &InputFieldController::InputFieldChangedEvent);
}

}  // namespace VelApp::UI

ENGINE_REGISTER_COMPONENT(VelApp::UI::InputFieldController, "InputFieldController")
