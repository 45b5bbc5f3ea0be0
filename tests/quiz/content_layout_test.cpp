// The demo contents' panels as the window lays them out: a single-choice quiz's marks sit inside
// their answers, large enough to read, and each button of the end panel inside the panel that
// draws behind it.
#include "tests/support/scene_layout.h"

namespace {

using scene_layout::Scene;

std::vector<std::filesystem::path> ContentScenes() {
  std::vector<std::filesystem::path> out;
  for (auto& e : std::filesystem::directory_iterator(WARD360_SOURCE_DIR "/content/demo/src/scenes"))
    if (e.path().string().ends_with(".scene.json")) out.push_back(e.path());
  return out;
}

TEST(ContentLayout, SingleChoiceMarksSitInsideTheirAnswersAndReadAtAGlance) {
  int checked = 0;
  for (auto& file : ContentScenes()) {
    Scene scene(file);
    scene.Each("QuizYn", [&](const std::string&, const engine::Value& f) {
      for (const std::string& mark : scene.Refs(f.Find("fbmkgos"))) {
        // The answer the mark belongs to is the one it is drawn in.
        for (const std::string& answer : scene.Refs(f.Find("btnGroups"))) {
          if (mark.rfind(answer + "/", 0) != 0) continue;
          ++checked;
          auto box = scene.RectOf(answer), r = scene.RectOf(mark);
          EXPECT_TRUE(box.Holds(r)) << file.filename() << " " << mark << " (" << r << ") outside " << answer << " ("
                                    << box << ")";
          const auto* text = scene.Component(mark, "Text");
          ASSERT_NE(text, nullptr) << mark;
          const engine::Value* size = text->Find("fontSize");
          EXPECT_GE(size && size->isNumber() ? size->asDouble() : 14, box.h / 2) << file.filename() << " " << mark;
        }
      }
    });
  }
  EXPECT_GT(checked, 0) << "no single-choice mark drawn in its answer";
}

TEST(ContentLayout, EachButtonOfTheEndPanelLiesInsideThePanelDrawnBehindIt) {
  int checked = 0;
  for (auto& file : ContentScenes()) {
    Scene scene(file);
    scene.Each("Main_content", [&](const std::string&, const engine::Value& f) {
      std::string end = scene.Ref(f.Find("End_UI"));
      if (end.empty()) return;
      for (auto& button : scene.Below(end)) {
        if (!scene.Component(button, "Button")) continue;
        // The nearest object above the button that draws a backing.
        std::string behind = button.substr(0, button.rfind('/'));
        while (behind.size() > end.size() && !scene.Component(behind, "Image")) behind = behind.substr(0, behind.rfind('/'));
        ++checked;
        EXPECT_TRUE(scene.RectOf(behind).Holds(scene.RectOf(button)))
            << file.filename() << " " << button << " (" << scene.RectOf(button) << ") straddles " << behind << " ("
            << scene.RectOf(behind) << ")";
      }
    });
  }
  EXPECT_GT(checked, 0) << "no end panel with buttons";
}

}  // namespace
