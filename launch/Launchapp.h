#pragma once
// The launch decision: the profile form for a new user, the update check for a known one.
#include <vector>

#include "platform/engine.h"

class UpdateChecker;

class Launchapp : public engine::Component {
 public:
  std::vector<engine::GameObject*> LoadingUI;
  std::vector<engine::GameObject*> RegistroUI;
  UpdateChecker* updateChecker = nullptr;

  void Start() override;
  void AfterVersionCheck();
  static void Bind(engine::ClassBuilder<Launchapp>& c);
};
