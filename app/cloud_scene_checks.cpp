#include "app/cloud_scene_checks.h"

#include <string_view>

#include "app/scene_counts.h"
#include "app/scene_index.h"
#include "platform/engine/error.h"

namespace ward360::app {

namespace {

// Counts the client takes at least one of; a field the scene leaves out keeps its default.
struct AtLeastOne {
  std::string_view component;
  std::string_view field;
  std::string_view what;
};
constexpr AtLeastOne kAtLeastOne[] = {
    {"ScoreManager", "maxScanPages", "scan answer to read"},
    {"ScoreManager", "userRowPuts", "put of the user row"},
};

// Key attributes named in the scene; a put that must not replace a row needs the key's name.
struct KeyName {
  std::string_view component;
  std::string_view field;
  std::string_view table;
};
constexpr KeyName kKeyNames[] = {
    {"ScoreManager", "pkOfusersTb", "the user table"},
    {"ScoreManager", "pkOftotalsTb", "the country totals table"},
};

}  // namespace

void CheckCloudSettings(const engine::Value& scene, const std::string& file) {
  ForEachComponent(scene, [&](const std::string& path, const std::string& type, const engine::Value* fields) {
    auto fail = [&](std::string_view component, std::string_view field, const std::string& what) {
      throw engine::Error(file + ": " + path + ": " + std::string(component) + "." + std::string(field) + ": " + what);
    };
    for (auto& rule : kAtLeastOne) {
      if (type != rule.component || !fields) continue;
      const engine::Value* v = fields->Find(rule.field);
      if (!v) continue;
      auto n = IntOf(v);
      if (n && *n < 1)
        fail(rule.component, rule.field,
             std::to_string(*n) + ", but the cloud client needs at least one " + std::string(rule.what));
    }
    for (auto& rule : kKeyNames) {
      if (type != rule.component || !fields) continue;
      const engine::Value* v = fields->Find(rule.field);
      if (v && v->isString() && v->asString().empty())
        fail(rule.component, rule.field, "empty; the key attribute of " + std::string(rule.table) + " needs a name");
    }
  });
}

}  // namespace ward360::app
