#pragma once
// Shows the landscape or the portrait canvas as the screen is shaped; locks portrait once when
// the scene says the update check was reached.
#include "platform/engine.h"

class RegisterOrientationManager : public engine::Component {
 public:
  engine::GameObject* canvas_land = nullptr;
  engine::GameObject* canvas_port = nullptr;
  bool reachedToCheckUpdate = false;
  bool flag = true;

  void Update() override;
  bool isLandCanvas() const;
  static void Bind(engine::ClassBuilder<RegisterOrientationManager>& c);
};
