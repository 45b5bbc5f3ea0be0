/*
 * Walks the components of a scene and refuses lists that are too short or lack an entry they need.
 * CheckFixedCounts is the entry point: it tests two rule tables in a single walk, then builds one
 * index and runs the quiz, video list, button and cloud checks. The first check that throws ends
 * the run, so one problem is reported at a time.
 */
#include "app/scene_counts.h"

#include <string_view>

#include "app/cloud_scene_checks.h"
#include "app/quiz_scene_checks.h"
#include "app/scene_buttons.h"
#include "app/video_lists.h"
#include "platform/engine/registry.h"

namespace ward360::app {

namespace {

// A minimum, not an exact size: a longer list passes.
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
    // Narrations of cards 0 to 7, then the introduction.
    {"Takehome", "audioSources", 9},
    // The consent text in each interface language: English, Spanish, Chinese.
    {"PrivacyPolicy", "privacygos", 3},
    // The marks of the six scored questions at positions 1 to 6; position 0 is not used.
    {"ScoreNew", "correctAnswerBars", 7},
    {"ScoreNew", "IncorrectAnswerBars", 7},
};

struct RequiredEntry {
  std::string_view component;
  std::string_view field;
  size_t index;
  std::string_view what;
};

// An entry here must be present and not null. The index needs to lie within the size that
// kFixedCounts demands for the same field, as 8 does within 9, because a list too short to hold it
// is not reported by this rule.
constexpr RequiredEntry kRequiredEntries[] = {
    {"Takehome", "audioSources", 8, "the introduction's audio source"},
};

// Visits an object's components before its children and builds paths such as "/Menu/Row", with "?"
// for an object without a string name. Malformed objects and components are skipped without an
// error, and a component whose fields are missing or not an object is still visited, with null.
void Walk(const engine::Value& objects, const std::string& parent, const ComponentVisitor& visit) {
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
        visit(path, type->asString(), fields && fields->isObject() ? fields : nullptr);
      }
    }
    if (const engine::Value* children = o.Find("children")) Walk(*children, path, visit);
  }
}

}  // namespace

void ForEachComponent(const engine::Value& scene, const ComponentVisitor& visit) {
  if (const engine::Value* objects = scene.isObject() ? scene.Find("objects") : nullptr) Walk(*objects, "", visit);
}

void CheckFixedCounts(const engine::Value& scene, const std::string& file) {
  ForEachComponent(scene, [&](const std::string& path, const std::string& type, const engine::Value* fields) {
    auto where = [&](std::string_view component, std::string_view field) {
      return file + ": " + path + ": " + std::string(component) + "." + std::string(field);
    };
    for (auto& rule : kFixedCounts) {
      if (type != rule.component) continue;
      const engine::Value* v = fields ? fields->Find(rule.field) : nullptr;
      // A missing or non-array field counts as 0 entries, so leaving the field out fails just as a
      // short list does.
      const size_t n = v && v->isArray() ? v->items().size() : 0;
      if (n < rule.entries)
        throw engine::Error(where(rule.component, rule.field) + ": needs " + std::to_string(rule.entries) +
                            " entries, has " + std::to_string(n));
    }
    for (auto& rule : kRequiredEntries) {
      if (type != rule.component) continue;
      const engine::Value* v = fields ? fields->Find(rule.field) : nullptr;
      // The bounds test comes before the indexing. A Takehome with 8 audio sources has already
      // thrown above; one with 9 whose last is null throws here.
      if (v && v->isArray() && rule.index < v->items().size() && v->items()[rule.index].isNull())
        throw engine::Error(where(rule.component, rule.field) + "[" + std::to_string(rule.index) + "]: needs " +
                            std::string(rule.what));
    }
  });
  // One index of the scene's objects for the checks that follow its links.
  const SceneIndex index(scene);
  CheckQuizIndexes(scene, index, file);
  CheckVideoLists(scene, index, file);
  CheckSceneButtons(index, file);
  CheckCloudSettings(scene, file);
}

}  // namespace ward360::app
