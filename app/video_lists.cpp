#include "app/video_lists.h"

#include <string_view>
#include <vector>

#include "platform/engine/error.h"

namespace ward360::app {

namespace {

struct Found {
  std::string path;
  const engine::Value* fields;
};

// Every component of type in the scene, with the path of its object.
void Collect(const engine::Value& objects, const std::string& parent, std::string_view type, std::vector<Found>& out) {
  if (!objects.isArray()) return;
  for (auto& o : objects.items()) {
    if (!o.isObject()) continue;
    const engine::Value* name = o.Find("name");
    const std::string path = parent + "/" + (name && name->isString() ? name->asString() : "?");
    if (const engine::Value* comps = o.Find("components"); comps && comps->isArray())
      for (auto& c : comps->items()) {
        const engine::Value* t = c.isObject() ? c.Find("type") : nullptr;
        if (t && t->isString() && t->asString() == type) out.push_back({path, c.Find("fields")});
      }
    if (const engine::Value* children = o.Find("children")) Collect(*children, path, type, out);
  }
}

const engine::Value* Field(const Found& f, std::string_view name) {
  return f.fields && f.fields->isObject() ? f.fields->Find(name) : nullptr;
}

}  // namespace

void CheckVideoLists(const engine::Value& scene, const std::string& file) {
  const engine::Value* objects = scene.isObject() ? scene.Find("objects") : nullptr;
  if (!objects) return;
  std::vector<Found> managers, standIns;
  Collect(*objects, "", "VideoManager", managers);
  Collect(*objects, "", "QuizStandIn", standIns);
  auto fail = [&](const std::string& where, const std::string& what) {
    throw engine::Error(file + ": " + where + ": " + what);
  };
  int64_t count = -1;
  for (auto& m : managers) {
    const engine::Value* list = Field(m, "videoPlayers");
    const int64_t n = list && list->isArray() ? static_cast<int64_t>(list->items().size()) : 0;
    const std::string range = n ? "0 to " + std::to_string(n - 1) : "none: the list is empty";
    for (int64_t i = 0; i < n; ++i) {
      const engine::Value& item = list->items()[static_cast<size_t>(i)];
      const std::string at = "VideoManager.videoPlayers[" + std::to_string(i) + "]";
      const engine::Value* player = item.isObject() ? item.Find("videoPlayer") : nullptr;
      if (!player || player->isNull()) fail(m.path, at + ".videoPlayer: not set");
      const engine::Value* end = item.Find("endVideo");
      const int64_t e = end && end->isNumber() ? end->asInt() : 0;
      if (e < 0 || e >= n)
        fail(m.path, at + ".endVideo: " + std::to_string(e) + " is not a video of the list (" + range + ")");
    }
    if (count < 0) count = n;
  }
  for (auto& q : standIns) {
    const engine::Value* v = Field(q, "videonum");
    const int64_t num = v && v->isNumber() ? v->asInt() : 0;
    if (count < 0) fail(q.path, "QuizStandIn: the scene has no VideoManager to resume");
    if (num < 0 || num >= count)
      fail(q.path, "QuizStandIn.videonum: " + std::to_string(num) + " is not a video of the list (0 to " +
                       std::to_string(count - 1) + ")");
  }
}

}  // namespace ward360::app
