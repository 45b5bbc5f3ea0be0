#pragma once
// Settings that cloud components hand to the cloud table client as they are: a scan of no pages,
// no put of the user row, or a key attribute without a name is a misuse that stops the client.
// lint-scene and the packer refuse such a scene (through CheckFixedCounts) with the object and
// the field.
#include <string>

#include "platform/engine/value.h"

namespace ward360::app {

// Throws engine::Error naming the file, the object path, Class.field and the value.
void CheckCloudSettings(const engine::Value& scene, const std::string& file);

}  // namespace ward360::app
