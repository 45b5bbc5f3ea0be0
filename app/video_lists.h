#pragma once
// The video list of a content scene is read by index: the end of each segment, the video a quiz
// stand-in resumes at, the video a resume binding (a quiz panel's resume buttons, the content
// controller's PlayFromQ and the like) starts. A scene whose numbers fall outside its list cannot
// work, so lint-scene and the packer refuse it, naming the object, the entry and the list's range.
#include <cstdint>
#include <optional>
#include <string>

#include "app/scene_index.h"
#include "platform/engine/value.h"

namespace ward360::app {

// Throws engine::Error naming file, the object path, the field and the range.
void CheckVideoLists(const engine::Value& scene, const SceneIndex& index, const std::string& file);

// The length of the scene's video list (the first VideoManager's videoPlayers); none without a
// VideoManager.
std::optional<int64_t> VideoCount(const engine::Value& scene);

// "0 to n-1", or why there is no video to name.
std::string VideoRange(std::optional<int64_t> count);

}  // namespace ward360::app
