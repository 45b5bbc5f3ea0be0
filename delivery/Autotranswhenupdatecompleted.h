#pragma once
// The update-completed panel moves on to the language screen by itself 3 seconds after it is
// shown, unless it was hidden in the meantime.
#include "platform/engine.h"

class UpdateDownloader;

class Autotranswhenupdatecompleted : public engine::Component {
 public:
  UpdateDownloader* updateDownloader = nullptr;
  engine::GameObject* curobj = nullptr;

  void Start() override;
  void OnEnable() override;
  void goTonewscene();
  static void Bind(engine::ClassBuilder<Autotranswhenupdatecompleted>& c);
};
