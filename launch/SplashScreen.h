#pragma once
// The splash: shown for 3 seconds, faded, then the version gate.
#include <vector>

#include "platform/engine.h"

class VersionChecker;

class SplashScreen : public engine::Component {
 public:
  std::vector<engine::GameObject*> splashUIGo;
  VersionChecker* versionChecker = nullptr;

  void Start() override;
  static void Bind(engine::ClassBuilder<SplashScreen>& c);

 private:
  engine::Routine SplashRoutine();
};
