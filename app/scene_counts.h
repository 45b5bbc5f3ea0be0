#pragma once
// Arrays that components read at fixed positions (a row of ten scene buttons, say): a scene that
// gives fewer entries cannot work, so lint-scene and the packer refuse it with the object, the
// field and the count, before it ever runs. The quiz panels' and the video lists' indexes, the
// scene buttons' entries and the cloud settings are checked here too (quiz_scene_checks.h,
// video_lists.h, scene_buttons.h, cloud_scene_checks.h).
#include <functional>
#include <string>

#include "platform/engine/value.h"

namespace ward360::app {

// Each component of a scene file's objects: its object's path, its type and its fields (null
// when it sets none).
using ComponentVisitor =
    std::function<void(const std::string& path, const std::string& type, const engine::Value* fields)>;
void ForEachComponent(const engine::Value& scene, const ComponentVisitor& visit);

// Throws engine::Error naming file, the object path, Class.field and the counts.
void CheckFixedCounts(const engine::Value& scene, const std::string& file);

}  // namespace ward360::app
