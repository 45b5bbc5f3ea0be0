#pragma once
// A row of scene buttons opens a content scene at a video of that scene's list: entry k of
// sceneNumber is the video where scene k begins, and a button's GotospecialScene(k) picks the
// entry. lint-scene sees one file and checks what the row's own scene decides (each bound k is an
// entry, no entry is below video 0); the packer sees every scene of the content and checks each
// entry against the video list of the scene it leads to. A number outside that list would keep
// its button locked for good, or open the content past its end.
#include <functional>
#include <string>

#include "app/scene_index.h"
#include "platform/engine/value.h"

namespace ward360::app {

// Throws engine::Error naming the file, the object path and the field or the binding.
void CheckSceneButtons(const SceneIndex& index, const std::string& file);

// A scene of the content by its address: its file and its text read as a value; null when the
// address names an asset that is not a scene. type names what it is then.
struct LinkedScene {
  std::string file;
  const engine::Value* doc = nullptr;
  std::string type;
};
using SceneLookup = std::function<LinkedScene(const std::string& address)>;

// Each entry of every row's sceneNumber against the video list of its scene_content_level.
void CheckSceneButtonVideos(const engine::Value& scene, const std::string& file, const SceneLookup& find);

}  // namespace ward360::app
