// The demo contents' panels as the window lays them out: a single-choice quiz's marks sit inside
// their answers, large enough to read.
#include "tests/support/scene_layout.h"

namespace {

using scene_layout::Ref;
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
    scene.Each("QuizYn", [&](const std::string&, const nlohmann::json& f) {
      for (auto& m : f.value("fbmkgos", nlohmann::json::array())) {
        std::string mark = Ref(m);
        // The answer the mark belongs to is the one it is drawn in.
        for (auto& a : f.value("btnGroups", nlohmann::json::array())) {
          std::string answer = Ref(a);
          if (answer.empty() || mark.rfind(answer + "/", 0) != 0) continue;
          ++checked;
          auto box = scene.RectOf(answer), r = scene.RectOf(mark);
          EXPECT_TRUE(box.Holds(r)) << file.filename() << " " << mark << " (" << r << ") outside " << answer << " ("
                                    << box << ")";
          const auto* text = scene.Component(mark, "Text");
          ASSERT_NE(text, nullptr) << mark;
          EXPECT_GE(text->value("fontSize", 14), box.h / 2) << file.filename() << " " << mark;
        }
      }
    });
  }
  EXPECT_GT(checked, 0) << "no single-choice mark drawn in its answer";
}

}  // namespace
