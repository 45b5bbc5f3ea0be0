#pragma once
// The profile form's controller: stores the profile and continues to the update check.
#include <vector>

#include "platform/engine.h"

class UpdateChecker;

namespace VelApp {

class RegisterForm;

class RegisterControl : public engine::Component {
 public:
  RegisterForm* view = nullptr;
  engine::GameObject* RegistroUI = nullptr;
  std::vector<engine::GameObject*> CorrectUI;
  UpdateChecker* updateChecker = nullptr;

  void Start() override;
  void OnAcceptButtonClick();
  bool AreAllFieldsFilledIn() const;
  void SaveInfoandContinue();
  void Continue_BtnClick();

  static void Bind(engine::ClassBuilder<RegisterControl>& c);
};

}  // namespace VelApp
