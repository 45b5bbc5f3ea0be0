#include "app/video_lists.h"

#include <string_view>
#include <vector>

#include "app/scene_index.h"
#include "platform/engine/error.h"

namespace ward360::app {

namespace {

// fields is null when the component has none; Field turns that into a missing value, so callers
// need no test of their own.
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
    // Paths grow from an empty parent: a root Canvas gives /Canvas and its child Splash
    // /Canvas/Splash. An object without a usable name shows as "?", so its children can still be
    // located.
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

// Operations whose argument is the video a segment starts at (or that is loaded or released).
struct VideoOperation {
  std::string_view className;
  std::string_view op;
};
constexpr VideoOperation kVideoOperations[] = {
    {"QuizBase", "onResumeBtn_Tap"}, {"QuizYn", "onResumeBtn_Feedback"},   {"QuizYn", "onResumeBtn_Fb_Validation"},
    {"Main_content", "PlayFromQ"},   {"VideoManager", "PrepareNextVideo"}, {"VideoManager", "UnloadPreviousVideo"},
};

// Both parts must match: the same operation name on a class that does not answer to the listed one
// is left alone.
bool TakesVideo(std::string_view type, std::string_view op) {
  for (auto& v : kVideoOperations)
    if (v.op == op && AnswersTo(type, v.className)) return true;
  return false;
}

// A test by name alone, used to drop unrelated bindings before their target is looked up.
bool NamesVideoOperation(std::string_view op) {
  for (auto& v : kVideoOperations)
    if (v.op == op) return true;
  return false;
}

}  // namespace

std::optional<int64_t> VideoCount(const engine::Value& scene) {
  const engine::Value* objects = scene.isObject() ? scene.Find("objects") : nullptr;
  if (!objects) return std::nullopt;
  std::vector<Found> managers;
  Collect(*objects, "", "VideoManager", managers);
  // No manager gives no count, while a manager with a missing or empty list gives 0; VideoRange
  // words the two differently.
  if (managers.empty()) return std::nullopt;
  const engine::Value* list = Field(managers.front(), "videoPlayers");
  return list && list->isArray() ? static_cast<int64_t>(list->items().size()) : 0;
}

std::string VideoRange(std::optional<int64_t> count) {
  if (!count) return "none: the scene has no VideoManager";
  if (*count == 0) return "none: the list is empty";
  return "0 to " + std::to_string(*count - 1);
}

void CheckVideoLists(const engine::Value& scene, const SceneIndex& index, const std::string& file) {
  const engine::Value* objects = scene.isObject() ? scene.Find("objects") : nullptr;
  if (!objects) return;
  std::vector<Found> managers, standIns;
  Collect(*objects, "", "VideoManager", managers);
  Collect(*objects, "", "QuizStandIn", standIns);
  // Never returns, and the code below relies on that: a failed test ends the check before a
  // missing value is used.
  auto fail = [&](const std::string& where, const std::string& what) {
    throw engine::Error(file + ": " + where + ": " + what);
  };
  std::optional<int64_t> count;  // the first VideoManager's, as VideoCount reads it
  for (auto& m : managers) {
    const engine::Value* list = Field(m, "videoPlayers");
    const int64_t n = list && list->isArray() ? static_cast<int64_t>(list->items().size()) : 0;
    if (!count) count = n;
    const std::string range = VideoRange(n);
    for (int64_t i = 0; i < n; ++i) {
      const engine::Value& item = list->items()[static_cast<size_t>(i)];
      const std::string at = "VideoManager.videoPlayers[" + std::to_string(i) + "]";
      const engine::Value* player = item.isObject() ? item.Find("videoPlayer") : nullptr;
      if (!player || player->isNull()) fail(m.path, at + ".videoPlayer: not set");
      // A missing endVideo counts as 0, which is in range because the loop runs only for a list
      // with entries. With three videos, 2 passes and 3 fails with the range "0 to 2".
      const int64_t e = IntOf(item.Find("endVideo")).value_or(0);
      if (e < 0 || e >= n)
        fail(m.path, at + ".endVideo: " + std::to_string(e) + " is not a video of the list (" + range + ")");
    }
  }
  for (auto& q : standIns) {
    // A missing videonum also counts as 0, which passes unless the list is empty.
    const int64_t num = IntOf(Field(q, "videonum")).value_or(0);
    if (!count) fail(q.path, "QuizStandIn: the scene has no VideoManager to resume");
    if (num < 0 || num >= *count)
      fail(q.path,
           "QuizStandIn.videonum: " + std::to_string(num) + " is not a video of the list (" + VideoRange(count) + ")");
  }
  for (auto& o : index.objects()) {
    ForEachBinding(*o.value, [&](const Binding& b) {
      if (b.dynamic || !NamesVideoOperation(b.op)) return;
      if (!TakesVideo(index.TargetOf(b, file + ": " + o.path).type, b.op)) return;
      // Unlike the fields above, a missing or non-integer argument gets no default and fails. The
      // message shows the number, the raw value or empty brackets.
      const auto n = IntOf(b.arg);
      const std::string call = b.field + ": " + b.component + "." + b.op + "(" +
                               (n       ? std::to_string(*n)
                                : b.arg ? b.arg->Dump()
                                        : "") +
                               ")";
      if (!n || *n < 0 || !count || *n >= *count)
        fail(o.path, call + " is not a video of the list (" + VideoRange(count) + ")");
    });
  }
}

}  // namespace ward360::app
