#include "app/scene_warnings.h"

#include <string_view>

#include "app/scene_counts.h"
#include "app/scene_index.h"

namespace ward360::app {

namespace {

// An audio source stops while its object is hidden, and each card is hidden until it is shown:
// a narration under its card would never be heard.
void TakehomeWarnings(const SceneIndex& index, const engine::Value& fields, const std::string& where,
                      std::vector<std::string>& out) {
  const engine::Value* sources = fields.Find("audioSources");
  const engine::Value* cards = fields.Find("cards");
  if (!sources || !sources->isArray() || !cards || !cards->isArray()) return;
  for (size_t i = 0; i < sources->items().size(); ++i) {
    const auto* source = index.FindRef(sources->items()[i]);
    for (auto& c : cards->items()) {
      const auto* card = index.FindRef(c);
      if (source && card && SceneIndex::Within(*source, *card))
        out.push_back(where + ": Takehome.audioSources[" + std::to_string(i) + "]: " + source->path +
                      " is inside the card " + card->path +
                      ", which is hidden before it is shown: it cannot play there; put the narrations outside the "
                      "cards");
    }
  }
}

}  // namespace

std::vector<std::string> SceneWarnings(const engine::Value& scene, const std::string& file) {
  std::vector<std::string> out;
  const SceneIndex index(scene);
  ForEachComponent(scene, [&](const std::string& path, const std::string& type, const engine::Value* fields) {
    if (type == "Takehome" && fields) TakehomeWarnings(index, *fields, file + ": " + path, out);
  });
  return out;
}

}  // namespace ward360::app
