#include "app/scene_warnings.h"

#include <string_view>

#include "app/scene_counts.h"

namespace ward360::app {

namespace {

std::string RefPath(const engine::Value& v) {
  const engine::Value* ref = v.isObject() ? v.Find("ref") : nullptr;
  return ref && ref->isString() ? ref->asString() : std::string();
}

std::vector<std::string> RefPaths(const engine::Value* list) {
  std::vector<std::string> out;
  if (list && list->isArray())
    for (auto& v : list->items()) out.push_back(RefPath(v));
  return out;
}

bool Under(const std::string& path, const std::string& parent) {
  return !parent.empty() && path.size() > parent.size() && path.compare(0, parent.size(), parent) == 0 &&
         path[parent.size()] == '/';
}

// An audio source stops while its object is hidden, and each card is hidden until it is shown:
// a narration under its card would never be heard.
void TakehomeWarnings(const engine::Value& fields, const std::string& where, std::vector<std::string>& out) {
  const auto sources = RefPaths(fields.Find("audioSources"));
  const auto cards = RefPaths(fields.Find("cards"));
  for (size_t i = 0; i < sources.size(); ++i)
    for (auto& card : cards)
      if (!sources[i].empty() && (sources[i] == card || Under(sources[i], card)))
        out.push_back(
            where + ": Takehome.audioSources[" + std::to_string(i) + "]: " + sources[i] + " is inside the card " +
            card + ", which is hidden before it is shown: it cannot play there; put the narrations outside the cards");
}

}  // namespace

std::vector<std::string> SceneWarnings(const engine::Value& scene, const std::string& file) {
  std::vector<std::string> out;
  ForEachComponent(scene, [&](const std::string& path, const std::string& type, const engine::Value* fields) {
    if (type == "Takehome" && fields) TakehomeWarnings(*fields, file + ": " + path, out);
  });
  return out;
}

}  // namespace ward360::app
