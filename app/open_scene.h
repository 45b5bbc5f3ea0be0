#pragma once
// Starting a run in a scene of the content instead of the main scene (ward360 run --open-scene):
// the catalogs are read and the scene is downloaded when missing and loaded by its address, as a
// catalog item loads a content. For session tests and demos of one content.
#include <string>

#include "app/runner.h"

namespace ward360::app {

// Runs frames until the scene is open; "" then, else what went wrong. Gives up after
// timeoutSeconds of the run's clock.
std::string OpenSceneByAddress(engine::Runtime& rt, Runner& runner, const std::string& address,
                               double timeoutSeconds = 60);

}  // namespace ward360::app
