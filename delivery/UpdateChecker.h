#pragma once
// The connectivity probe and catalog update. Until content delivery is built, CheckUpdate only
// records that the launch handed over.
#include "platform/engine.h"

class UpdateChecker : public engine::Component {
 public:
  void CheckUpdate();
  static void Bind(engine::ClassBuilder<UpdateChecker>& c) { c.Operation("CheckUpdate", &UpdateChecker::CheckUpdate); }
};
