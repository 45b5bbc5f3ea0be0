#include "delivery/UpdateChecker.h"

void UpdateChecker::CheckUpdate() { engine::Debug::Log("UpdateChecker.CheckUpdate()"); }

ENGINE_REGISTER_COMPONENT(UpdateChecker, "UpdateChecker")
