#pragma once
// What lint-scene warns about: scenes that load and run, but not as their author meant.
#include <string>
#include <vector>

#include "platform/engine/value.h"

namespace ward360::app {

// "file: /Object/Path: Class.field[i]: ..." for each.
std::vector<std::string> SceneWarnings(const engine::Value& scene, const std::string& file);

}  // namespace ward360::app
