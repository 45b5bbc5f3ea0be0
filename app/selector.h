#pragma once
// Finding the objects a script's selector names in the open scenes.
#include <string>
#include <vector>

#include "app/script.h"
#include "platform/engine/runtime.h"

namespace ward360::app {

struct Resolved {
  std::vector<engine::GameObject*> objects;
  std::string why;  // when there are none: what was looked for and not found
};

// Object paths include inactive objects (the first match among equally named siblings).
Resolved Resolve(const Selector& s, const engine::Runtime& rt);

}  // namespace ward360::app
