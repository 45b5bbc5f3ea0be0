#include "app/scene_counts.h"

#include "app/quiz_scene_checks.h"

#include <string_view>

#include "platform/engine/registry.h"

namespace ward360::app {

namespace {

struct FixedCount {
  std::string_view component;
  std::string_view field;
  size_t entries;
};

// Entries 1 to 9 of each are shown, so each holds entries 0 to 9.
constexpr FixedCount kFixedCounts[] = {
    {"SceneMenuButtonAction", "sceneNumber", 10},
    {"SceneMenuButtonAction", "numBtns", 10},
    {"SceneMenuButtonAction", "lockBtns", 10},
};

void Walk(const engine::Value& objects, const std::string& parent, const std::string& file) {
  if (!objects.isArray()) return;
  for (auto& o : objects.items()) {
    if (!o.isObject()) continue;
    const engine::Value* name = o.Find("name");
    const std::string path = parent + "/" + (name && name->isString() ? name->asString() : "?");
    if (const engine::Value* comps = o.Find("components"); comps && comps->isArray()) {
      for (auto& c : comps->items()) {
        const engine::Value* type = c.isObject() ? c.Find("type") : nullptr;
        if (!type || !type->isString()) continue;
        const engine::Value* fields = c.Find("fields");
        for (auto& rule : kFixedCounts) {
          if (type->asString() != rule.component) continue;
          const engine::Value* v = fields && fields->isObject() ? fields->Find(rule.field) : nullptr;
          const size_t n = v && v->isArray() ? v->items().size() : 0;
          if (n < rule.entries)
            throw engine::Error(file + ": " + path + ": " + std::string(rule.component) + "." +
                                std::string(rule.field) + ": needs " + std::to_string(rule.entries) +
                                " entries, has " + std::to_string(n));
        }
      }
    }
    if (const engine::Value* children = o.Find("children")) Walk(*children, path, file);
  }
}

}  // namespace

void CheckFixedCounts(const engine::Value& scene, const std::string& file) {
  if (const engine::Value* objects = scene.isObject() ? scene.Find("objects") : nullptr) Walk(*objects, "", file);
  CheckQuizIndexes(scene, file);
}

}  // namespace ward360::app
