#pragma once
// The profile form's view: five text inputs and the accept button, shown only when all are filled.
#include <string>

#include "platform/engine.h"
#include "platform/text_input.h"

namespace VelApp {

class RegisterForm : public engine::Component {
 public:
  engine::InputField* usernameInput = nullptr;
  engine::InputField* lastNameInput = nullptr;
  engine::InputField* emailInput = nullptr;
  engine::InputField* countryInput = nullptr;
  engine::InputField* specialityInput = nullptr;
  engine::GameObject* acceptButton = nullptr;

  std::string Username() const;
  std::string LastName() const;
  std::string Email() const;
  std::string Country() const;
  std::string Speciality() const;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void onChangeEventofInputField();
  bool all_filled() const;

  static void Bind(engine::ClassBuilder<RegisterForm>& c);
};

}  // namespace VelApp
