// lint-scene and the packer refuse quiz panels whose indexes cannot work, naming the object, the
// field and the numbers; a panel that works passes.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "app/scene_counts.h"
#include "platform/engine/error.h"

namespace {

using nlohmann::json;

// Builds the scene file's reference form: Ref("/Yn/A") gives {"ref": "/Yn/A"}. The double braces
// make one name and value pair, which nlohmann::json turns into an object and not an array.
json Ref(const std::string& p) { return {{"ref", p}}; }

// A single-choice panel with a resume button, an ordering panel of three rows and a video-answer
// panel with a text answer, over a list of two videos, as a scene author writes them; change()
// breaks one thing.
std::string Check(const std::function<void(json&)>& change) {
  // The correct answer and the quiz key stay unset here, which the working scene shows to be
  // allowed for this panel. Cases that need one add it through Fields().
  json yn = {
      {"name", "Yn"},
      {"components",
       {{{"type", "QuizYn"},
         {"fields",
          {{"btnGroups", {Ref("/Yn/A"), Ref("/Yn/B")}}, {"CloseBtn", Ref("/Yn")}, {"validateBtn", Ref("/Yn")}}}}}}};
  json rows = json::array(), items = json::array();
  // The rows get the correct places 2, 0 and 1 for r = 0, 1 and 2, so every place from 0 to 2 is
  // used once. The toggles "a", "b" and "c" name no object of the scene; the row cases only change
  // how many there are.
  for (int r = 0; r < 3; ++r) {
    std::string path = "/Order/R" + std::to_string(r);
    rows.push_back({{"name", "R" + std::to_string(r)},
                    {"components",
                     {{{"type", "QSorderItem"},
                       {"fields", {{"correctNumber", (r + 2) % 3}, {"btnGroups", {Ref("a"), Ref("b"), Ref("c")}}}}}}}});
    // The same list fills both qSorderItems and qgroupItems below, so the panel has as many
    // selectors as rows until a case erases an entry from one of them.
    items.push_back(Ref(path));
  }
  json order = {{"name", "Order"},
                {"components",
                 {{{"type", "QuizSorder"},
                   {"fields",
                    {{"qSorderItems", items},
                     {"qgroupItems", items},
                     {"CloseBtn", Ref("/Order")},
                     {"validateBtn", Ref("/Order")}}}}}},
                {"children", rows}};
  // Makes an object whose first component is a Button with one binding to /Tv. For the answer
  // operations arg is an index into qaobjects, counted from 0.
  auto button = [](const std::string& name, const std::string& op, int arg) {
    return json{
        {"name", name},
        {"components",
         {{{"type", "Button"},
           {"fields", {{"onClick", {{{"target", "/Tv"}, {"component", "QuizTvideo"}, {"op", op}, {"arg", arg}}}}}}}}}};
  };
  // The text answer needs a button that ends it. The Close child is that button, and the case that
  // erases the children of this object takes it away.
  json text = {
      {"name", "Text"},
      {"children",
       {{{"name", "Close"},
         {"components",
          {{{"type", "Button"},
            {"fields", {{"onClick", {{{"target", "/Tv"}, {"component", "QuizTvideo"}, {"op", "vEnd"}}}}}}}}}}}}};
  // Entry 0 of qaobjects is the video and entry 1 the text, so Play asks for answer 0 and Read for
  // answer 1. The children keep the order Play, Read, Text because the cases address them as 0, 1
  // and 2.
  json tv = {
      {"name", "Tv"},
      {"components",
       {{{"type", "QuizTvideo"},
         {"fields", {{"quiz", "Q1H"}, {"qaobjects", {Ref("/Video"), Ref("/Tv/Text")}}, {"CloseBtn", Ref("/Tv")}}}}}},
      {"children", {button("Play", "videoAnswer", 0), button("Read", "TextAnswer", 1), text}}};
  // The value 1 is the last legal index of the two-entry video list, so raising it by one is
  // enough to be refused.
  json resume = {{"target", "/Yn"}, {"component", "QuizYn"}, {"op", "onResumeBtn_Fb_Validation"}, {"arg", 1}};
  // Both toggles name /Yn as their group, and that object carries the ToggleGroup added next. Go
  // must stay child 2, where the resume cases look for it.
  yn["children"] = {{{"name", "A"}, {"components", {{{"type", "Toggle"}, {"fields", {{"group", Ref("/Yn")}}}}}}},
                    {{"name", "B"}, {"components", {{{"type", "Toggle"}, {"fields", {{"group", Ref("/Yn")}}}}}}},
                    {{"name", "Go"}, {"components", {{{"type", "Button"}, {"fields", {{"onClick", {resume}}}}}}}}};
  // Appended after QuizYn, so it is component 1. Fields() still reaches the panel at component 0,
  // and the case about switching off addresses the group by that 1.
  yn["components"].push_back({{"type", "ToggleGroup"}, {"fields", {{"allowSwitchOff", true}}}});
  // One description is listed twice below. That is enough to make 0 and 1 the valid resume values
  // without a second video object.
  json video = {{"videoPlayer", Ref("/Video")}, {"endVideo", 1}};
  json logic = {
      {"name", "Logic"},
      {"components",
       {{{"type", "Main_content"}},
        {{"type", "VideoManager"}, {"fields", {{"main_Content", Ref("/Logic")}, {"videoPlayers", {video, video}}}}}}}};
  // The cases address objects by their place in this list: 0 Yn, 1 Order, 2 Tv, 3 Video, 4 Logic.
  // A new object belongs at the end, or the indexes in the cases must move with it.
  json scene = {{"scene", "Quiz"}, {"objects", {yn, order, tv, {{"name", "Video"}}, logic}}};
  change(scene);
  engine::Value v;
  std::string error;
  // The edited scene goes through text and the engine's own parser, so the checks see numbers as a
  // scene file would spell them. EXPECT is used since ASSERT cannot return from a function that
  // yields a string.
  EXPECT_TRUE(engine::Value::Parse(scene.dump(), v, error)) << error;
  try {
    // The second argument is the file name that opens the messages expected below.
    ward360::app::CheckFixedCounts(v, "q.scene.json");
  } catch (const engine::Error& e) {
    // Only an engine::Error counts as a refusal. Another exception type leaves this function and
    // fails the test instead of passing for a message.
    return e.what();
  }
  return "";
}

// Returns the fields of the first component of an object, or of one of its children when child is
// 0 or more. The result is a reference into the scene, so assigning to it edits the scene. A wrong
// index is not reported here: operator[] of a mutable json array fills the gap with nulls.
json& Fields(json& scene, int object, int child = -1) {
  json& o = child < 0 ? scene["objects"][object] : scene["objects"][object]["children"][child];
  return o["components"][0]["fields"];
}
// Takes the first onClick entry, so it suits children whose first component is a Button: 0 and 1
// of object 2, and 2 of object 0.
json& Binding(json& scene, int object, int child) { return Fields(scene, object, child)["onClick"][0]; }

TEST(QuizSceneChecks, APanelThatCannotWorkIsRefusedWithWhereAndWhy) {
  // Each case starts from a freshly built working scene, so one change cannot affect the next.
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    const char* message;  // "" for a scene that passes
  } cases[] = {
      {"a working scene", [](json&) {}, ""},
      {"six answer toggles",
       [](json& s) {
         // Plain numbers stand in for references because the expected message is about the count
         // alone: 6 toggles against 5 letters.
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
         // Grows the list from 2 to 12 entries so that index 11 exists in it. The refusal then has
         // to come from the limit of ten recorded answers and not from the length of the list.
         json& qa = Fields(s, 2)["qaobjects"];
         while (qa.size() < 12) qa.push_back(Ref("/Video"));
         s["objects"][2]["children"][0]["components"][0]["fields"]["onClick"][0]["arg"] = 11;
       },
       "QuizTvideo.videoAnswer(11): only answers 0 to 9 are recorded"},
      {"answer toggles in a group that keeps one on",
       [](json& s) { s["objects"][0]["components"][1]["fields"]["allowSwitchOff"] = false; },
       "q.scene.json: /Yn: QuizYn.btnGroups: the toggle /Yn/A is in the group /Yn, which does not allow switching all "
       "off"},
      {"no resume buttons", [](json& s) { Fields(s, 1).erase("CloseBtn"); },
       "q.scene.json: /Order: QuizSorder.CloseBtn: not set; the panel would leave its shield up with nothing to press"},
      {"no content controller", [](json& s) { s["objects"][4]["components"][1]["fields"].erase("main_Content"); },
       "q.scene.json: /Yn: QuizYn: a quiz panel needs a VideoManager whose main_Content is set"},
      {"a text answer nothing closes", [](json& s) { s["objects"][2]["children"][2].erase("children"); },
       "/Tv/Read: onClick: QuizTvideo.TextAnswer(1): the text answer /Tv/Text has no button bound to /Tv "
       "QuizTvideo.vEnd"},
      // The loader skips empty path segments: a check must find what it finds, in every form.
      {"references and targets written with empty segments",
       [](json& s) {
         // Both ends of a link are respelled: the entry in qaobjects and, two lines below, the
         // target of the button that closes the text. The check must match them as the same
         // objects.
         Fields(s, 2)["qaobjects"][1] = Ref("/Tv//Text/");
         Binding(s, 2, 0)["target"] = "/Tv/";
         s["objects"][2]["children"][2]["children"][0]["components"][0]["fields"]["onClick"][0]["target"] = "/Tv/";
         Fields(s, 1)["qSorderItems"][1] = Ref("/Order//R1");
         Binding(s, 0, 2)["target"] = "/Yn/";
       },
       ""},
      {"an answer past qaobjects through a path with empty segments",
       [](json& s) {
         // Here the respelled target must still be resolved, as the index 2 can only be judged
         // against the 2 entries of /Tv. The message gives the plain path.
         Binding(s, 2, 0)["target"] = "/Tv//";
         Binding(s, 2, 0)["arg"] = 2;
       },
       "/Tv/Play: onClick: QuizTvideo.videoAnswer(2) is past the 2 entries of /Tv QuizTvideo.qaobjects"},
      {"an answer bound to no object", [](json& s) { Binding(s, 2, 0)["target"] = "/Canvas/Tv"; },
       "/Tv/Play: onClick: QuizTvideo.videoAnswer: the target \"/Canvas/Tv\" is not an object of the scene"},
      {"whole numbers written with a fraction part",
       [](json& s) {
         // These values are dumped with their fraction, as 1.0 or 2.0, and must count as the
         // integers 1 and 2. Each lies within its range, so a refusal could only come from the
         // spelling.
         Binding(s, 2, 1)["arg"] = 1.0;
         Fields(s, 0)["correctanswer"] = 2.0;
         Fields(s, 1, 0)["correctNumber"] = 2.0;
         Binding(s, 0, 2)["arg"] = 0.0;
       },
       ""},
      {"the correct answer past the toggles", [](json& s) { Fields(s, 0)["correctanswer"] = 3; },
       "q.scene.json: /Yn: QuizYn.correctanswer: 3 is not one of the answers (1 to 2); every answer would be wrong"},
      {"the correct answer counted from 0", [](json& s) { Fields(s, 0)["correctanswer"] = 0; },
       "/Yn: QuizYn.correctanswer: 0 is not one of the answers (1 to 2)"},
      {"the last of five answers",
       [](json& s) {
         // Answers are counted from 1, so with five toggles 5 is the highest correct answer. A and
         // B are repeated because the scene has only these two toggles, and repeats are accepted.
         Fields(s, 0)["btnGroups"] = {Ref("/Yn/A"), Ref("/Yn/B"), Ref("/Yn/A"), Ref("/Yn/B"), Ref("/Yn/A")};
         Fields(s, 0)["correctanswer"] = 5;
       },
       ""},
      {"a profile key for a single-choice answer", [](json& s) { Fields(s, 0)["quiz"] = "EMAIL"; },
       "q.scene.json: /Yn: QuizYn.quiz: EMAIL is not a key for a text answer (Q3, Q4, Q5, Q61, Q62, Q63)"},
      {"an answer-set key for an ordering", [](json& s) { Fields(s, 1)["quiz"] = "Q7H"; },
       "/Order: QuizSorder.quiz: Q7H is not a key for a text answer"},
      {"a text key by number for an answer set", [](json& s) { Fields(s, 2)["quiz"] = 15; },
       "/Tv: QuizTvideo.quiz: 15 (Q3) is not a key for an answer set (Q1H, Q2H, Q7H, Q8H)"},
      {"no key for an answer set", [](json& s) { Fields(s, 2).erase("quiz"); },
       "/Tv: QuizTvideo.quiz: not set, and its default Q3 is not a key for an answer set"},
      {"a scored key by number", [](json& s) { Fields(s, 0)["quiz"] = 18; }, ""},
      {"a resume past the video list", [](json& s) { Binding(s, 0, 2)["arg"] = 2; },
       "q.scene.json: /Yn/Go: onClick: QuizYn.onResumeBtn_Fb_Validation(2) is not a video of the list (0 to 1)"},
      {"a resume of the base class through another path form",
       [](json& s) {
         Binding(s, 0, 2) = {{"target", "/Yn//"}, {"component", "QuizYn"}, {"op", "onResumeBtn_Tap"}, {"arg", -1}};
       },
       "/Yn/Go: onClick: QuizYn.onResumeBtn_Tap(-1) is not a video of the list (0 to 1)"},
      {"a resume at the event's own value",
       [](json& s) {
         // With a dynamic binding the value arrives with the event at run time, so there is no
         // number in the scene to hold against the video list.
         Binding(s, 0, 2).erase("arg");
         Binding(s, 0, 2)["dynamic"] = true;
       },
       ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = Check(c.change);
    // A passing scene must give exactly no message. A refusal needs only to contain the expected
    // text, so a case may leave out the file name or the end of the message.
    if (std::string(c.message).empty())
      EXPECT_EQ(got, "");
    else
      EXPECT_NE(got.find(c.message), std::string::npos) << got;
  }
}

}  // namespace
