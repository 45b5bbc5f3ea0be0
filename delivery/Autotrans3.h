#pragma once
// The profile completion panel continues by itself 3 seconds after it is shown.
#include "platform/engine.h"

namespace VelApp {
class RegisterControl;
}

class Autotrans3 : public engine::Component {
 public:
  VelApp::RegisterControl* registerControl = nullptr;
  engine::GameObject* curobj = nullptr;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void checkUpdatedCatalog();
  static void Bind(engine::ClassBuilder<Autotrans3>& c);
};
