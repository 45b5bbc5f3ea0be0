#pragma once
// Arrays that components read at fixed positions (a row of ten scene buttons, say): a scene that
// gives fewer entries cannot work, so lint-scene and the packer refuse it with the object, the
// field and the count, before it ever runs. The video lists' indexes are checked here too
// (video_lists.h).
#include <string>

#include "platform/engine/value.h"

namespace ward360::app {

// Throws engine::Error naming file, the object path, Class.field and the counts.
void CheckFixedCounts(const engine::Value& scene, const std::string& file);

}  // namespace ward360::app
