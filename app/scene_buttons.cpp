/*
 * Checks that rows of scene buttons lead to videos that exist. CheckSceneButtons works inside one
 * scene, testing the row's numbers and the buttons bound to it, while CheckSceneButtonVideos
 * follows each row to its content scene through the caller's lookup and tests the numbers against
 * that scene's video count. Both throw at the first problem, with the file and object path in the
 * message.
 */
#include "app/scene_buttons.h"

#include "app/scene_counts.h"
#include "app/scene_index.h"
#include "app/video_lists.h"
#include "platform/engine/error.h"
#include "platform/engine/registry.h"

namespace ward360::app {

namespace {

constexpr const char* kRow = "SceneMenuButtonAction";

// Null stands for missing fields, a missing sceneNumber and one that isn't an array alike; callers
// treat these as a row without entries.
const engine::Value* SceneNumbers(const engine::Value* fields) {
  const engine::Value* v = fields ? fields->Find("sceneNumber") : nullptr;
  return v && v->isArray() ? v : nullptr;
}

bool IsRow(const std::string& type) { return AnswersTo(type, kRow); }

}  // namespace

void CheckSceneButtons(const SceneIndex& index, const std::string& file) {
  auto fail = [&](const std::string& path, const std::string& what) {
    throw engine::Error(file + ": " + path + ": " + what);
  };
  for (auto& o : index.objects()) {
    if (const engine::Value* numbers = SceneNumbers(SceneIndex::Fields(*o.value, kRow)))
      for (size_t k = 0; k < numbers->items().size(); ++k) {
        const auto n = IntOf(&numbers->items()[k]);
        // An entry that doesn't read as an integer passes here; CheckSceneButtonVideos refuses it
        // once the row's scene is known.
        if (n && *n < 0)
          fail(o.path, std::string(kRow) + ".sceneNumber[" + std::to_string(k) + "]: " + std::to_string(*n) +
                           " is not a video: the videos of a content count from 0");
      }
    ForEachBinding(*o.value, [&](const Binding& b) {
      // A dynamic binding is skipped, since the check needs an argument fixed in the scene.
      if (b.dynamic || b.op != "GotospecialScene") return;
      const std::string named = b.field + ": " + b.component + "." + b.op;
      const auto [target, row, type] = index.TargetOf(b, file + ": " + o.path);
      if (!IsRow(type)) return;
      const engine::Value* numbers = SceneNumbers(row);
      const int64_t count = numbers ? static_cast<int64_t>(numbers->items().size()) : 0;
      // A missing or non-integer argument becomes -1 and so fails the range test. With 10 entries,
      // 0 to 9 pass and 10 fails; a row without entries has count 0, so every argument fails.
      const int64_t n = IntOf(b.arg).value_or(-1);
      if (n < 0 || n >= count)
        fail(o.path, named + "(" + std::to_string(n) + ") is past the " + std::to_string(count) + " entries of " +
                         target->path + " " + kRow + ".sceneNumber");
    });
  }
}

void CheckSceneButtonVideos(const engine::Value& scene, const std::string& file, const SceneLookup& find) {
  ForEachComponent(scene, [&](const std::string& path, const std::string& type, const engine::Value* fields) {
    if (!IsRow(type) || !fields) return;
    const std::string where = file + ": " + path + ": " + std::string(kRow) + ".";
    const engine::Value* level = fields->Find("scene_content_level");
    std::string key;
    if (!level || level->isNull() || !engine::AssetKeyOf(*level, key).empty() || key.empty()) return;  // not set
    const LinkedScene linked = find(key);
    if (!linked.doc)
      throw engine::Error(where + "scene_content_level: \"" + key + "\" is " +
                          (linked.type.empty() ? "no asset of the content" : "a " + linked.type + ", not a scene"));
    const engine::Value* numbers = SceneNumbers(fields);
    if (!numbers) return;
    const std::optional<int64_t> count = VideoCount(*linked.doc);
    for (size_t k = 0; k < numbers->items().size(); ++k) {
      const auto n = IntOf(&numbers->items()[k]);
      // A linked scene without a video count fails every entry. With a count of 5, entry 4 passes
      // and 5 throws; a non-integer entry is printed as it was written.
      if (!n || *n < 0 || !count || *n >= *count)
        throw engine::Error(where + "sceneNumber[" + std::to_string(k) +
                            "]: " + (n ? std::to_string(*n) : numbers->items()[k].Dump()) + " is not a video of \"" +
                            key + "\" (" + linked.file + ": " + VideoRange(count) + ")");
    }
  });
}

}  // namespace ward360::app
