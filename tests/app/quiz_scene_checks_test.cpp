// lint-scene and the packer refuse quiz panels whose indexes cannot work, naming the object, the
// field and the numbers; a panel that works passes.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "app/scene_counts.h"
#include "platform/engine/error.h"

namespace {

using nlohmann::json;

json Ref(const std::string& p) { return {{"ref", p}}; }

// A single-choice panel, an ordering panel of three rows and a video-answer panel with a text
// answer, as a scene author writes them; change() breaks one thing.
std::string Check(const std::function<void(json&)>& change) {
  json yn = {{"name", "Yn"},
             {"components", {{{"type", "QuizYn"}, {"fields", {{"btnGroups", {Ref("/Yn/A"), Ref("/Yn/B")}}}}}}}};
  json rows = json::array(), items = json::array();
  for (int r = 0; r < 3; ++r) {
    std::string path = "/Order/R" + std::to_string(r);
    rows.push_back({{"name", "R" + std::to_string(r)},
                    {"components",
                     {{{"type", "QSorderItem"},
                       {"fields", {{"correctNumber", (r + 2) % 3}, {"btnGroups", {Ref("a"), Ref("b"), Ref("c")}}}}}}}});
    items.push_back(Ref(path));
  }
  json order = {
      {"name", "Order"},
      {"components", {{{"type", "QuizSorder"}, {"fields", {{"qSorderItems", items}, {"qgroupItems", items}}}}}},
      {"children", rows}};
  auto button = [](const std::string& name, const std::string& op, int arg) {
    return json{
        {"name", name},
        {"components",
         {{{"type", "Button"},
           {"fields", {{"onClick", {{{"target", "/Tv"}, {"component", "QuizTvideo"}, {"op", op}, {"arg", arg}}}}}}}}}};
  };
  json text = {
      {"name", "Text"},
      {"children",
       {{{"name", "Close"},
         {"components",
          {{{"type", "Button"},
            {"fields", {{"onClick", {{{"target", "/Tv"}, {"component", "QuizTvideo"}, {"op", "vEnd"}}}}}}}}}}}}};
  json tv = {{"name", "Tv"},
             {"components", {{{"type", "QuizTvideo"}, {"fields", {{"qaobjects", {Ref("/Video"), Ref("/Tv/Text")}}}}}}},
             {"children", {button("Play", "videoAnswer", 0), button("Read", "TextAnswer", 1), text}}};
  yn["children"] = {{{"name", "A"}, {"components", {{{"type", "Toggle"}, {"fields", {{"group", Ref("/Yn")}}}}}}},
                    {{"name", "B"}, {"components", {{{"type", "Toggle"}, {"fields", {{"group", Ref("/Yn")}}}}}}}};
  yn["components"].push_back({{"type", "ToggleGroup"}, {"fields", {{"allowSwitchOff", true}}}});
  json logic = {
      {"name", "Logic"},
      {"components",
       {{{"type", "Main_content"}}, {{"type", "VideoManager"}, {"fields", {{"main_Content", Ref("/Logic")}}}}}}};
  json scene = {{"scene", "Quiz"}, {"objects", {yn, order, tv, {{"name", "Video"}}, logic}}};
  change(scene);
  engine::Value v;
  std::string error;
  EXPECT_TRUE(engine::Value::Parse(scene.dump(), v, error)) << error;
  try {
    ward360::app::CheckFixedCounts(v, "q.scene.json");
  } catch (const engine::Error& e) {
    return e.what();
  }
  return "";
}

json& Fields(json& scene, int object, int child = -1) {
  json& o = child < 0 ? scene["objects"][object] : scene["objects"][object]["children"][child];
  return o["components"][0]["fields"];
}

TEST(QuizSceneChecks, APanelThatCannotWorkIsRefusedWithWhereAndWhy) {
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    const char* message;  // "" for a scene that passes
  } cases[] = {
      {"a working scene", [](json&) {}, ""},
      {"six answer toggles",
       [](json& s) {
         Fields(s, 0)["btnGroups"] = json::array({1, 2, 3, 4, 5, 6});
       },
       "q.scene.json: /Yn: QuizYn.btnGroups: 6 answer toggles, but the letters A to E name 5"},
      {"a row's correct place unset", [](json& s) { Fields(s, 1, 1)["correctNumber"] = -1; },
       "q.scene.json: /Order/R1: QSorderItem.correctNumber: -1 is not a place among the 3 rows"},
      {"a row's correct place past the rows", [](json& s) { Fields(s, 1, 0)["correctNumber"] = 3; },
       "/Order/R0: QSorderItem.correctNumber: 3 is not a place"},
      {"six number toggles",
       [](json& s) {
         Fields(s, 1, 2)["btnGroups"] = json::array({1, 2, 3, 4, 5, 6});
       },
       "/Order/R2: QSorderItem.btnGroups: 6 number toggles"},
      {"rows and selectors differ", [](json& s) { Fields(s, 1)["qgroupItems"].erase(2); },
       "/Order: QuizSorder.qSorderItems: 3 row selectors for 2 rows"},
      {"an answer past qaobjects",
       [](json& s) { s["objects"][2]["children"][0]["components"][0]["fields"]["onClick"][0]["arg"] = 2; },
       "q.scene.json: /Tv/Play: onClick: QuizTvideo.videoAnswer(2) is past the 2 entries of /Tv QuizTvideo.qaobjects"},
      {"an answer past the recorded ten",
       [](json& s) {
         json& qa = Fields(s, 2)["qaobjects"];
         while (qa.size() < 12) qa.push_back(Ref("/Video"));
         s["objects"][2]["children"][0]["components"][0]["fields"]["onClick"][0]["arg"] = 11;
       },
       "QuizTvideo.videoAnswer(11): only answers 0 to 9 are recorded"},
      {"answer toggles in a group that keeps one on",
       [](json& s) { s["objects"][0]["components"][1]["fields"]["allowSwitchOff"] = false; },
       "q.scene.json: /Yn: QuizYn.btnGroups: the toggle /Yn/A is in the group /Yn, which does not allow switching all "
       "off"},
      {"no content controller", [](json& s) { s["objects"][4]["components"][1]["fields"].erase("main_Content"); },
       "q.scene.json: /Yn: QuizYn: a quiz panel needs a VideoManager whose main_Content is set"},
      {"a text answer nothing closes", [](json& s) { s["objects"][2]["children"][2].erase("children"); },
       "/Tv/Read: onClick: QuizTvideo.TextAnswer(1): the text answer /Tv/Text has no button bound to /Tv "
       "QuizTvideo.vEnd"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = Check(c.change);
    if (std::string(c.message).empty())
      EXPECT_EQ(got, "");
    else
      EXPECT_NE(got.find(c.message), std::string::npos) << got;
  }
}

}  // namespace
