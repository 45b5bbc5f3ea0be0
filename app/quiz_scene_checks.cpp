#include "app/quiz_scene_checks.h"

#include <map>
#include <string_view>
#include <vector>

#include "platform/engine/error.h"

namespace ward360::app {

namespace {

constexpr int64_t kAnswerLetters = 5;     // "ABCDE"
constexpr int64_t kRecordedAnswers = 10;  // answers 0 to 9 of an answer set

struct Scene {
  const std::string& file;
  std::map<std::string, const engine::Value*> objects;  // by path, the first of equal names
  std::vector<std::pair<std::string, const engine::Value*>> order;

  void Index(const engine::Value& list, const std::string& parent) {
    if (!list.isArray()) return;
    for (auto& o : list.items()) {
      if (!o.isObject()) continue;
      const engine::Value* name = o.Find("name");
      const std::string path = parent + "/" + (name && name->isString() ? name->asString() : "?");
      if (objects.emplace(path, &o).second) order.emplace_back(path, &o);
      if (const engine::Value* children = o.Find("children")) Index(*children, path);
    }
  }

  [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
    throw engine::Error(file + ": " + path + ": " + what);
  }
};

const engine::Value* FieldsOf(const engine::Value& object, std::string_view type) {
  const engine::Value* comps = object.Find("components");
  if (!comps || !comps->isArray()) return nullptr;
  for (auto& c : comps->items()) {
    const engine::Value* t = c.isObject() ? c.Find("type") : nullptr;
    if (!t || !t->isString() || t->asString() != type) continue;
    const engine::Value* f = c.Find("fields");
    static const engine::Value empty = engine::Value::Object();
    return f && f->isObject() ? f : &empty;
  }
  return nullptr;
}

size_t CountOf(const engine::Value* fields, std::string_view field) {
  const engine::Value* v = fields ? fields->Find(field) : nullptr;
  return v && v->isArray() ? v->items().size() : 0;
}

std::string RefPath(const engine::Value& v) {
  const engine::Value* r = v.isObject() ? v.Find("ref") : nullptr;
  return r && r->isString() ? r->asString() : "";
}

// Every event binding in the object's components: {"target", "component", "op", "arg"}.
template <class F>
void ForEachBinding(const engine::Value& object, F&& f) {
  const engine::Value* comps = object.Find("components");
  if (!comps || !comps->isArray()) return;
  for (auto& c : comps->items()) {
    const engine::Value* fields = c.isObject() ? c.Find("fields") : nullptr;
    if (!fields || !fields->isObject()) continue;
    for (auto& [name, value] : fields->members()) {
      if (!value.isArray()) continue;
      for (auto& b : value.items()) {
        if (!b.isObject()) continue;
        const engine::Value* target = b.Find("target");
        const engine::Value* component = b.Find("component");
        const engine::Value* op = b.Find("op");
        if (target && target->isString() && component && component->isString() && op && op->isString())
          f(name, target->asString(), component->asString(), op->asString(), b.Find("arg"));
      }
    }
  }
}

// Whether the object or one below it has a binding of op on the panel at panelPath.
bool HasBindingBelow(const Scene& s, const std::string& path, const std::string& panelPath, std::string_view op) {
  for (auto& [p, o] : s.order) {
    if (p != path && p.rfind(path + "/", 0) != 0) continue;
    bool found = false;
    ForEachBinding(*o, [&](const std::string&, const std::string& target, const std::string&, const std::string& bop,
                           const engine::Value*) { found = found || (target == panelPath && bop == op); });
    if (found) return true;
  }
  return false;
}

// A reset switches every answer toggle off: a group that keeps one on would keep a stale answer.
void CheckTogglesCanGoOff(const Scene& s, const std::string& path, const engine::Value* fields,
                          const std::string& where) {
  const engine::Value* toggles = fields->Find("btnGroups");
  if (!toggles || !toggles->isArray()) return;
  for (auto& t : toggles->items()) {
    auto it = s.objects.find(RefPath(t));
    const engine::Value* toggle = it == s.objects.end() ? nullptr : FieldsOf(*it->second, "Toggle");
    const engine::Value* group = toggle ? toggle->Find("group") : nullptr;
    auto g = group ? s.objects.find(RefPath(*group)) : s.objects.end();
    const engine::Value* groupFields = g == s.objects.end() ? nullptr : FieldsOf(*g->second, "ToggleGroup");
    if (!groupFields) continue;
    const engine::Value* off = groupFields->Find("allowSwitchOff");
    if (!off || !off->isBool() || !off->asBool())
      s.Fail(path, where + ": the toggle " + it->first + " is in the group " + g->first +
                       ", which does not allow switching all off (set ToggleGroup.allowSwitchOff)");
  }
}

void CheckPanels(const Scene& s) {
  for (auto& [path, o] : s.order) {
    if (const engine::Value* yn = FieldsOf(*o, "QuizYn")) {
      const size_t n = CountOf(yn, "btnGroups");
      if (static_cast<int64_t>(n) > kAnswerLetters)
        s.Fail(path, "QuizYn.btnGroups: " + std::to_string(n) + " answer toggles, but the letters A to E name 5");
      CheckTogglesCanGoOff(s, path, yn, "QuizYn.btnGroups");
    }
    if (const engine::Value* item = FieldsOf(*o, "QSorderItem")) {
      const size_t n = CountOf(item, "btnGroups");
      if (static_cast<int64_t>(n) > kAnswerLetters)
        s.Fail(path, "QSorderItem.btnGroups: " + std::to_string(n) + " number toggles, but the letters A to E name 5");
      CheckTogglesCanGoOff(s, path, item, "QSorderItem.btnGroups");
    }
    const engine::Value* order = FieldsOf(*o, "QuizSorder");
    if (!order) continue;
    const size_t rows = CountOf(order, "qgroupItems");
    const size_t items = CountOf(order, "qSorderItems");
    if (static_cast<int64_t>(rows) > kAnswerLetters)
      s.Fail(path, "QuizSorder.qgroupItems: " + std::to_string(rows) + " rows, but at most 5 can be placed");
    if (rows != items)
      s.Fail(path, "QuizSorder.qSorderItems: " + std::to_string(items) + " row selectors for " + std::to_string(rows) +
                       " rows in qgroupItems");
    for (size_t j = 0; j < items; ++j) {
      const std::string where = "QuizSorder.qSorderItems[" + std::to_string(j) + "]";
      const std::string ref = RefPath(order->Find("qSorderItems")->items()[j]);
      auto it = s.objects.find(ref);
      const engine::Value* row = it == s.objects.end() ? nullptr : FieldsOf(*it->second, "QSorderItem");
      if (!row) s.Fail(path, where + ": no QSorderItem at \"" + ref + "\"");
      const engine::Value* correct = row->Find("correctNumber");
      const int64_t c = correct && correct->isInt() ? correct->asInt() : -1;
      const size_t places = CountOf(row, "btnGroups");
      if (c < 0 || c >= static_cast<int64_t>(rows) || c >= static_cast<int64_t>(places))
        s.Fail(ref, "QSorderItem.correctNumber: " + std::to_string(c) + " is not a place among the " +
                        std::to_string(rows) + " rows and " + std::to_string(places) + " number toggles of " + path);
    }
  }
}

// Panels hand over to the content controller and play answer videos through the sequencer.
void CheckSequencer(const Scene& s) {
  const std::string* panelPath = nullptr;
  const char* panelKind = nullptr;
  bool controller = false;
  for (auto& [path, o] : s.order) {
    for (const char* kind : {"QuizYn", "QuizSorder", "QuizTvideo", "QHotspot"})
      if (!panelPath && FieldsOf(*o, kind)) {
        panelPath = &path;
        panelKind = kind;
      }
    if (const engine::Value* vm = FieldsOf(*o, "VideoManager")) {
      const engine::Value* mc = vm->Find("main_Content");
      controller = controller || (mc && !RefPath(*mc).empty());
    }
  }
  if (panelPath && !controller)
    s.Fail(*panelPath, std::string(panelKind) +
                           ": a quiz panel needs a VideoManager whose main_Content is set, to hand over to and to "
                           "play answer videos");
}

void CheckAnswerBindings(const Scene& s) {
  for (auto& entry : s.order) {
    const auto& path = entry.first;  // a plain name: clang 14 cannot capture a structured binding
    const auto& o = entry.second;
    ForEachBinding(*o, [&](const std::string& field, const std::string& target, const std::string& component,
                           const std::string& op, const engine::Value* arg) {
      const bool answerSet = component == "QuizTvideo" || component == "QHotspot";
      const bool yn = component == "QuizYn" && op == "TextAnswer";
      if (!yn && !(answerSet && (op == "videoAnswer" || op == "TextAnswer"))) return;
      auto it = s.objects.find(target);
      const engine::Value* panel = it == s.objects.end() ? nullptr : FieldsOf(*it->second, component);
      if (!panel) return;  // the scene loader names a binding without its target
      const char* list = yn ? "btnGroups" : "qaobjects";
      const int64_t count = static_cast<int64_t>(CountOf(panel, list));
      const int64_t n = arg && arg->isInt() ? arg->asInt() : -1;
      const std::string call = field + ": " + component + "." + op + "(" + std::to_string(n) + ")";
      if (n < 0 || n >= count)
        s.Fail(path,
               call + " is past the " + std::to_string(count) + " entries of " + target + " " + component + "." + list);
      if (answerSet && n >= kRecordedAnswers) s.Fail(path, call + ": only answers 0 to 9 are recorded");
      if (component == "QuizTvideo" && op == "TextAnswer") {
        const std::string text = RefPath(panel->Find(list)->items()[static_cast<size_t>(n)]);
        if (!HasBindingBelow(s, text, target, "vEnd"))
          s.Fail(path, call + ": the text answer " + text + " has no button bound to " + target +
                           " QuizTvideo.vEnd to close it");
      }
    });
  }
}

}  // namespace

void CheckQuizIndexes(const engine::Value& scene, const std::string& file) {
  const engine::Value* objects = scene.isObject() ? scene.Find("objects") : nullptr;
  if (!objects) return;
  Scene s{file, {}, {}};
  s.Index(*objects, "");
  CheckPanels(s);
  CheckAnswerBindings(s);
  CheckSequencer(s);
}

}  // namespace ward360::app
