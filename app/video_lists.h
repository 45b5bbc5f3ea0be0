#pragma once
// The video list of a content scene is read by index: the end of each segment, the video a quiz
// stand-in resumes at. A scene whose numbers fall outside its list cannot work, so lint-scene and
// the packer refuse it, naming the object, the entry and the list's range.
#include <string>

#include "platform/engine/value.h"

namespace ward360::app {

// Throws engine::Error naming file, the object path, the field and the range.
void CheckVideoLists(const engine::Value& scene, const std::string& file);

}  // namespace ward360::app
