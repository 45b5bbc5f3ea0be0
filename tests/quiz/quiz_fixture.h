#pragma once
// Quiz panels in a content scene: video 1 (two seconds) ends in the panel under test at
// /Canvas/Quiz1, video 2 and 3 are the segments its buttons resume at, /Feedback the feedback
// video. The panels are built as a scene author writes them, and driven as a user would: taps on
// toggles and buttons by path.
#include <string>
#include <vector>

#include "launch/CustomDebug.h"
#include "platform/widgets.h"
#include "tests/playback/content_fixture.h"

namespace quiz_test {

using nlohmann::json;

inline json Ref(const std::string& path) { return {{"ref", path}}; }
inline json Bind(const std::string& target, const std::string& component, const std::string& op) {
  return {{"target", target}, {"component", component}, {"op", op}};
}
template <class A>
json Bind(const std::string& target, const std::string& component, const std::string& op, A arg) {
  json b = Bind(target, component, op);
  b["arg"] = arg;
  return b;
}
// A braced list of one json value ({Object(...)}) is that value to clang and an array of one to
// gcc: lists given as one object are taken as lists of one.
inline json List(json j) { return j.is_object() ? json::array({std::move(j)}) : j; }
inline json Object(const std::string& name, json components = json::array(), json children = json::array(),
                   bool active = true) {
  json o = {{"name", name}, {"components", components.is_null() ? json::array() : components}};
  if (!children.empty()) o["children"] = List(std::move(children));
  if (!active) o["active"] = false;
  return o;
}
inline json Button(const std::string& name, json onClick, bool active = true) {
  return Object(name, {{{"type", "Image"}}, {{"type", "Button"}, {"fields", {{"onClick", List(onClick)}}}}},
                json::array(), active);
}
inline json Toggle(const std::string& name) {
  return Object(name, {{{"type", "CanvasGroup"}}, {{"type", "Image"}}, {{"type", "Toggle"}}});
}
// A part whose children fade: one text.
inline json Part(const std::string& name, json children = json::array()) {
  if (children.empty()) children = json::array({Object("Text", {{{"type", "Text"}}})});
  return Object(name, {{{"type", "CanvasGroup"}}}, children);
}

constexpr const char* kPanel = "/Canvas/Quiz1";

inline std::string At(const std::string& child) { return std::string(kPanel) + "/" + child; }

// The fields every panel has, and the children they point at: Shield, Question, Answers, Close.
inline json BaseFields(const std::string& key) {
  return {{"quiz", key},
          {"protectGo", Ref(At("Shield"))},
          {"QuizObj", Ref(At("Question"))},
          {"AnsObj", Ref(At("Answers"))},
          {"CloseBtn", Ref(At("Close"))},
          {"animTime", 1},
          {"ansInitPosx", 400},
          {"moveAx", 100},
          {"moveQx", 120}};
}

class QuizFixture : public playback_test::ContentFixture {
 protected:
  QuizFixture() {
    CustomDebug::SetTestObserver([this](std::string_view m) { debug.emplace_back(m); });
  }
  ~QuizFixture() override { CustomDebug::SetTestObserver(nullptr); }

  // Opens the content with this panel after video 1 and runs until it shows.
  void OpenWith(json panel) {
    quizPanels[1] = std::move(panel);
    std::vector<playback_test::Video> v(4);
    v[1].frames = 90;
    v[1].endVideo = 1;
    v[1].quiz = true;
    v[2].endVideo = 2;
    v[3].endVideo = 3;
    Open(v);
    ASSERT_TRUE(RunUntil([&] { return Shown(kPanel); }, 10));
    shownAt = rt.time();
  }
  // A user's tap; "" when it reached the control, else why not.
  std::string Tap(const std::string& path) {
    auto* o = Obj(path);
    return o ? engine::PointerClick(*o) : path + " is not in the scene";
  }
  float UiAlpha(const std::string& path) const {
    auto* o = Obj(path);
    return o ? engine::GetUiAlpha(*o) : -1;
  }
  bool On(const std::string& path) const { return Obj(path)->GetComponent<engine::Toggle>()->isOn(); }
  bool Playing(int n) const { return Player(n)->isPlaying(); }
  bool Debugged(const std::string& m) const { return std::find(debug.begin(), debug.end(), m) != debug.end(); }
  // Runs to seconds after the panel showed.
  void RunTo(double secondsAfterShown) {
    while (rt.time() < shownAt + secondsAfterShown - 1e-6) rt.Step();
  }

  std::vector<std::string> debug;
  double shownAt = 0;
};

}  // namespace quiz_test
