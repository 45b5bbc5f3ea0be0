/*
 * Refuses a scene whose quiz panels hold an index, key or reference that could not work, by
 * throwing at the first one found. CheckQuizIndexes puts the file name and the scene's index into
 * a Scene and hands it to three passes: CheckPanels for what each panel or row says about itself,
 * CheckAnswerBindings for the answer number a button passes to its panel, and CheckSequencer for
 * the controller the panels need from the scene as a whole. The passes read component fields from
 * the parsed scene and change nothing, so their order decides only which of several faults is
 * reported.
 */
#include "app/quiz_scene_checks.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "app/scene_index.h"
#include "platform/engine/error.h"
#include "store/LocalDB.h"

namespace ward360::app {

namespace {

constexpr int64_t kAnswerLetters = 5;     // "ABCDE"
constexpr int64_t kRecordedAnswers = 10;  // answers 0 to 9 of an answer set

// Holds references only, so the file name and the index must outlive it; CheckQuizIndexes makes
// one for the length of its call.
struct Scene {
  const std::string& file;
  const SceneIndex& index;

  // Never returns, which the checks rely on: CheckOrdering, for one, uses its row right after the
  // test that fails on a null one.
  [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
    throw engine::Error(file + ": " + path + ": " + what);
  }
};

// Callers take null to mean that the object has no such component and pass over it.
const engine::Value* FieldsOf(const engine::Value& object, std::string_view type) {
  return SceneIndex::Fields(object, type);
}

// Null fields, an absent field and a value that is no array all count as 0, so a missing list
// meets the same limits as an empty one.
size_t CountOf(const engine::Value* fields, std::string_view field) {
  const engine::Value* v = fields ? fields->Find(field) : nullptr;
  return v && v->isArray() ? v->items().size() : 0;
}

bool Is(const std::string& type, std::string_view className) { return AnswersTo(type, className); }

// The keys each kind records under: what the score and the results row read back. Any other key
// would be overwritten by answers (the profile's, say) or never read.
struct QuizKeys {
  const char* kind;
  std::initializer_list<LocalDB> keys;
  const char* what;
};
// Text answers and answer sets have no key in common, so a panel of one sort cannot record under a
// key of the other.
const QuizKeys kQuizKeys[] = {
    {"QuizYn", {LocalDB::Q3, LocalDB::Q4, LocalDB::Q5, LocalDB::Q61, LocalDB::Q62, LocalDB::Q63}, "a text answer"},
    {"QuizSorder", {LocalDB::Q3, LocalDB::Q4, LocalDB::Q5, LocalDB::Q61, LocalDB::Q62, LocalDB::Q63}, "a text answer"},
    {"QuizTvideo", {LocalDB::Q1H, LocalDB::Q2H, LocalDB::Q7H, LocalDB::Q8H}, "an answer set"},
    {"QHotspot", {LocalDB::Q1H, LocalDB::Q2H, LocalDB::Q7H, LocalDB::Q8H}, "an answer set"},
};
// This is a text answer key, so a QuizYn or QuizSorder may leave quiz unset, while a QuizTvideo or
// QHotspot that does so is refused.
constexpr LocalDB kDefaultQuizKey = LocalDB::Q3;  // QuizBase::quiz when the scene sets none

// The scene may give the key by name, by number or not at all. Each form is brought to a key name
// first and then compared with the names the rule allows; given keeps what the scene said, for the
// message.
void CheckQuizKey(const Scene& s, const std::string& path, const engine::Value& object) {
  for (auto& rule : kQuizKeys) {
    const engine::Value* fields = FieldsOf(object, rule.kind);
    if (!fields) continue;
    const engine::Value* v = fields->Find("quiz");
    std::string given;
    std::string_view key;
    if (!v) {
      key = LocalDBKey(kDefaultQuizKey);
      given = "not set, and its default " + std::string(key);
    } else if (v->isString()) {
      key = v->asString();
      given = v->asString();
    } else if (v->isInt()) {
      // A member by number: the loader refuses numbers past the enumeration.
      const int64_t i = v->asInt();
      // The range is tested before the cast. A number outside it leaves the key empty, so the
      // message shows the bare number, where a valid one is followed by its key name in brackets.
      key = i >= 0 && i < kLocalDBCount ? LocalDBKey(static_cast<LocalDB>(i)) : std::string_view();
      given = std::to_string(i) + (key.empty() ? "" : " (" + std::string(key) + ")");
    } else {
      continue;  // the loader names the type
    }
    // The loop does not stop at a match, because names collects the full list for the message.
    bool allowed = false;
    std::string names;
    for (LocalDB k : rule.keys) {
      allowed = allowed || LocalDBKey(k) == key;
      names += (names.empty() ? "" : ", ") + std::string(LocalDBKey(k));
    }
    if (!allowed)
      s.Fail(path, std::string(rule.kind) + ".quiz: " + given + " is not a key for " + rule.what + " (" + names + ")");
  }
}

// A reset switches every answer toggle off: a group that keeps one on would keep a stale answer.
// References the index cannot follow are the loader's to name.
void CheckTogglesCanGoOff(const Scene& s, const std::string& path, const engine::Value* fields,
                          const std::string& where) {
  const engine::Value* toggles = fields->Find("btnGroups");
  if (!toggles || !toggles->isArray()) return;
  for (auto& t : toggles->items()) {
    // Follows toggle, Toggle fields, group reference and ToggleGroup fields; a break at one link
    // makes the later ones null and ends at the continue below. A toggle without a group passes
    // the same way.
    const auto* toggleObject = s.index.FindRef(t);
    const engine::Value* toggle = toggleObject ? FieldsOf(*toggleObject->value, "Toggle") : nullptr;
    const engine::Value* group = toggle ? toggle->Find("group") : nullptr;
    const auto* groupObject = group ? s.index.FindRef(*group) : nullptr;
    const engine::Value* groupFields = groupObject ? FieldsOf(*groupObject->value, "ToggleGroup") : nullptr;
    if (!groupFields) continue;
    const engine::Value* off = groupFields->Find("allowSwitchOff");
    // Only a boolean true passes: an absent allowSwitchOff counts as forbidding it.
    if (!off || !off->isBool() || !off->asBool())
      s.Fail(path, where + ": the toggle " + toggleObject->path + " is in the group " + groupObject->path +
                       ", which does not allow switching all off (set ToggleGroup.allowSwitchOff)");
  }
}

// Without its resume buttons (or, where the answer is confirmed, its validate button) a panel
// would keep its shield up with nothing to press.
void CheckButtons(const Scene& s, const std::string& path, const engine::Value& object) {
  struct Needs {
    const char* kind;
    const char* field;
  };
  for (auto [kind, field] :
       {Needs{"QuizYn", "CloseBtn"}, Needs{"QuizYn", "validateBtn"}, Needs{"QuizSorder", "CloseBtn"},
        Needs{"QuizSorder", "validateBtn"}, Needs{"QuizTvideo", "CloseBtn"}, Needs{"QHotspot", "CloseBtn"}}) {
    const engine::Value* fields = FieldsOf(object, kind);
    if (!fields) continue;
    const engine::Value* v = fields->Find(field);
    const engine::Value* ref = v && v->isObject() ? v->Find("ref") : nullptr;
    // Asks only for a non-empty "ref" text; whether it leads to an object is not looked at here.
    if (!ref || !ref->isString() || ref->asString().empty())
      s.Fail(path,
             std::string(kind) + "." + field + ": not set; the panel would leave its shield up with nothing to press");
  }
}

void CheckSingleChoice(const Scene& s, const std::string& path, const engine::Value* yn) {
  const size_t n = CountOf(yn, "btnGroups");
  if (static_cast<int64_t>(n) > kAnswerLetters)
    s.Fail(path, "QuizYn.btnGroups: " + std::to_string(n) + " answer toggles, but the letters A to E name 5");
  CheckTogglesCanGoOff(s, path, yn, "QuizYn.btnGroups");
  // Counted from 1 in toggle order; the default is the first.
  const int64_t correct = IntOf(yn->Find("correctanswer")).value_or(1);
  // With three toggles the answers are 1 to 3, so 0 and 4 are refused. With none the range is
  // empty, and even the default of 1 fails.
  const int64_t answers = std::min<int64_t>(static_cast<int64_t>(n), kAnswerLetters);
  if (correct < 1 || correct > answers)
    s.Fail(path, "QuizYn.correctanswer: " + std::to_string(correct) + " is not one of the answers (" +
                     (answers ? "1 to " + std::to_string(answers) : std::string("none: btnGroups is empty")) +
                     "); every answer would be wrong");
}

void CheckOrdering(const Scene& s, const std::string& path, const engine::Value* order) {
  const size_t rows = CountOf(order, "qgroupItems");
  const size_t items = CountOf(order, "qSorderItems");
  if (static_cast<int64_t>(rows) > kAnswerLetters)
    s.Fail(path, "QuizSorder.qgroupItems: " + std::to_string(rows) + " rows, but at most 5 can be placed");
  // The lists must pair up one to one, since the loop below goes by the selectors but measures
  // each place against the number of rows.
  if (rows != items)
    s.Fail(path, "QuizSorder.qSorderItems: " + std::to_string(items) + " row selectors for " + std::to_string(rows) +
                     " rows in qgroupItems");
  for (size_t j = 0; j < items; ++j) {
    const std::string where = "QuizSorder.qSorderItems[" + std::to_string(j) + "]";
    // Find cannot give null here: the loop runs only when CountOf found entries in this very list.
    const engine::Value& ref = order->Find("qSorderItems")->items()[j];
    const auto* rowObject = s.index.FindRef(ref);
    const engine::Value* row = rowObject ? FieldsOf(*rowObject->value, "QSorderItem") : nullptr;
    // A reference that cannot be followed is refused here, unlike in CheckTogglesCanGoOff, because
    // the row's own fields are needed next.
    if (!row) s.Fail(path, where + ": no QSorderItem at " + ref.Dump());
    // Counted from 0, unlike QuizYn.correctanswer, and without a usable default: an unset place
    // becomes -1 and is refused.
    const int64_t c = IntOf(row->Find("correctNumber")).value_or(-1);
    const size_t places = CountOf(row, "btnGroups");
    // A place needs both a row and a number toggle. With 4 rows and 5 toggles, 4 is refused for
    // want of a row; with 4 rows and 3 toggles, 3 is refused for want of a toggle.
    if (c < 0 || c >= static_cast<int64_t>(rows) || c >= static_cast<int64_t>(places))
      s.Fail(rowObject->path, "QSorderItem.correctNumber: " + std::to_string(c) + " is not a place among the " +
                                  std::to_string(rows) + " rows and " + std::to_string(places) + " number toggles of " +
                                  path);
  }
}

void CheckPanels(const Scene& s) {
  for (auto& o : s.index.objects()) {
    CheckButtons(s, o.path, *o.value);
    CheckQuizKey(s, o.path, *o.value);
    if (const engine::Value* yn = FieldsOf(*o.value, "QuizYn")) CheckSingleChoice(s, o.path, yn);
    // Looked at on the row itself, so the limit holds whether or not a QuizSorder lists the row.
    if (const engine::Value* item = FieldsOf(*o.value, "QSorderItem")) {
      const size_t n = CountOf(item, "btnGroups");
      if (static_cast<int64_t>(n) > kAnswerLetters)
        s.Fail(o.path,
               "QSorderItem.btnGroups: " + std::to_string(n) + " number toggles, but the letters A to E name 5");
      CheckTogglesCanGoOff(s, o.path, item, "QSorderItem.btnGroups");
    }
    if (const engine::Value* order = FieldsOf(*o.value, "QuizSorder")) CheckOrdering(s, o.path, order);
  }
}

// Panels hand over to the content controller and play answer videos through the sequencer.
void CheckSequencer(const Scene& s) {
  const std::string* panelPath = nullptr;
  const char* panelKind = nullptr;
  bool controller = false;
  for (auto& o : s.index.objects()) {
    for (const char* kind : {"QuizYn", "QuizSorder", "QuizTvideo", "QHotspot"})
      if (!panelPath && FieldsOf(*o.value, kind)) {
        // Keeps the first panel for the message. The walk goes on to the end, as the VideoManager
        // may come after it.
        panelPath = &o.path;
        panelKind = kind;
      }
    if (const engine::Value* vm = FieldsOf(*o.value, "VideoManager")) {
      const engine::Value* mc = vm->Find("main_Content");
      // One VideoManager whose main_Content can be followed is enough for the scene; a reference
      // that leads nowhere counts as not set.
      controller = controller || (mc && s.index.FindRef(*mc));
    }
  }
  if (panelPath && !controller)
    s.Fail(*panelPath, std::string(panelKind) +
                           ": a quiz panel needs a VideoManager whose main_Content is set, to hand over to and to "
                           "play answer videos");
}

// Whether the object or one below it has a binding of op on the panel's component.
bool HasBindingBelow(const Scene& s, const SceneIndex::Object& top, const SceneIndex::Object& panel,
                     const std::string& panelType, std::string_view op) {
  bool found = false;
  for (auto& o : s.index.objects()) {
    if (found || !SceneIndex::Within(o, top)) continue;
    ForEachBinding(*o.value, [&](const Binding& b) {
      std::string type;
      // The binding must reach this very panel object, and its component there must be of the
      // panel's type; a vEnd on another panel, or on another component of the same object, does
      // not count.
      found = found || (b.op == op && s.index.Find(b.target) == &panel &&
                        SceneIndex::Fields(*panel.value, b.component, &type) && type == panelType);
    });
  }
  return found;
}

void CheckAnswerBindings(const Scene& s) {
  for (auto& o : s.index.objects()) {
    ForEachBinding(*o.value, [&](const Binding& b) {
      if (b.dynamic || (b.op != "TextAnswer" && b.op != "videoAnswer")) return;
      const std::string named = b.field + ": " + b.component + "." + b.op;
      const auto [target, panel, type] = s.index.TargetOf(b, s.file + ": " + o.path);
      const bool answerSet = Is(type, "QuizTvideo") || Is(type, "QHotspot");
      const bool yn = Is(type, "QuizYn") && b.op == "TextAnswer";
      // Leaves TextAnswer on a QuizYn, measured against its toggles, and both operations on a
      // QuizTvideo or QHotspot, measured against its answer objects. Other targets have no list to
      // compare with.
      if (!yn && !answerSet) return;
      const char* list = yn ? "btnGroups" : "qaobjects";
      const int64_t count = static_cast<int64_t>(CountOf(panel, list));
      // An argument that is missing or no integer becomes -1 and fails the range test below.
      const int64_t n = IntOf(b.arg).value_or(-1);
      const std::string call = named + "(" + std::to_string(n) + ")";
      if (n < 0 || n >= count)
        s.Fail(o.path, call + " is past the " + std::to_string(count) + " entries of " + target->path + " " +
                           b.component + "." + list);
      // Comes on top of the list's own length: with 12 answer objects, answer 10 is within the
      // list and still refused.
      if (answerSet && n >= kRecordedAnswers) s.Fail(o.path, call + ": only answers 0 to 9 are recorded");
      if (Is(type, "QuizTvideo") && b.op == "TextAnswer") {
        // The range test above has already shown that the list exists and has an entry n.
        const engine::Value& ref = panel->Find(list)->items()[static_cast<size_t>(n)];
        const auto* text = s.index.FindRef(ref);
        if (!text) s.Fail(o.path, call + ": " + b.component + "." + list + "[" + std::to_string(n) + "] is not set");
        if (!HasBindingBelow(s, *text, *target, type, "vEnd"))
          s.Fail(o.path, call + ": the text answer " + text->path + " has no button bound to " + target->path +
                             " QuizTvideo.vEnd to close it");
      }
    });
  }
}

}  // namespace

void CheckQuizIndexes(const engine::Value& scene, const SceneIndex& index, const std::string& file) {
  if (!scene.isObject() || !scene.Find("objects")) return;
  Scene s{file, index};
  CheckPanels(s);
  CheckAnswerBindings(s);
  CheckSequencer(s);
}

}  // namespace ward360::app
