/*
 * Finds the five inputs of a profile form and offers their texts by name. Awake looks the inputs
 * up in the scroll view's content, and each enabling of the form empties them. Every change event
 * then re-evaluates all five and shows or hides the accept button. RegisterControl reads the same
 * getters when the profile is stored.
 */
#include "profile/RegisterForm.h"

#include "launch/CustomDebug.h"

namespace VelApp {

namespace {
// A missing input reads as empty text, so all_filled stays false and the accept button cannot
// appear while any input is absent.
std::string TextOf(const engine::InputField* f) { return f ? f->text() : std::string(); }
}  // namespace

std::string RegisterForm::Username() const { return TextOf(usernameInput); }
std::string RegisterForm::LastName() const { return TextOf(lastNameInput); }
std::string RegisterForm::Email() const { return TextOf(emailInput); }
std::string RegisterForm::Country() const { return TextOf(countryInput); }
std::string RegisterForm::Speciality() const { return TextOf(specialityInput); }

void RegisterForm::Awake() {
  // ScrollView > (content) > CenterGroup > one child per field, each holding its input.
  engine::GameObject* group = nullptr;
  if (auto* scrollView = gameObject().FindChild("ScrollView"))
    if (auto* scroll = scrollView->GetComponent<engine::ScrollRect>(); scroll && scroll->content)
      group = scroll->content->FindChild("CenterGroup");
  // On this early return the input pointers keep whatever values the scene bound to them.
  if (!group) {
    CustomDebug::Debug("RegisterForm: no ScrollView/CenterGroup under " + gameObject().path());
    return;
  }
  // Looks for the input anywhere below the named child, so its depth there may change. The child's
  // name must match exactly; an unknown one gives null, which replaces a bound input.
  auto input = [group](const char* child) -> engine::InputField* {
    auto* o = group->FindChild(child);
    return o ? o->GetComponentInChildren<engine::InputField>(true) : nullptr;
  };
  usernameInput = input("Nombre");
  lastNameInput = input("Apellido");
  emailInput = input("Correo electronico");
  countryInput = input("Pais de residencia");
  specialityInput = input("Especialidad profesional");
}

// Hidden until a change event finds every input filled.
void RegisterForm::Start() {
  if (acceptButton) acceptButton->SetActive(false);
}

// Discards text from an earlier showing, so a reopened form starts blank.
void RegisterForm::OnEnable() {
  for (auto* f : {usernameInput, lastNameInput, emailInput, countryInput, specialityInput})
    if (f) f->Clear();
}

// Must be called on the change of each input, as nothing else here shows the button; emptying one
// input hides it again.
void RegisterForm::onChangeEventofInputField() {
  if (acceptButton) acceptButton->SetActive(all_filled());
}

bool RegisterForm::all_filled() const {
  return !Username().empty() && !LastName().empty() && !Email().empty() && !Country().empty() && !Speciality().empty();
}

void RegisterForm::Bind(engine::ClassBuilder<RegisterForm>& c) {
  c.Field("usernameInput", &RegisterForm::usernameInput)
      .Field("lastNameInput", &RegisterForm::lastNameInput)
      .Field("emailInput", &RegisterForm::emailInput)
      .Field("countryInput", &RegisterForm::countryInput)
      .Field("specialityInput", &RegisterForm::specialityInput)
      .Field("acceptButton", &RegisterForm::acceptButton);
  c.Operation("onChangeEventofInputField", &RegisterForm::onChangeEventofInputField);
}

}  // namespace VelApp

ENGINE_REGISTER_COMPONENT(VelApp::RegisterForm, "RegisterForm")
