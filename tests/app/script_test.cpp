// Session scripts are checked line by line before the first frame: every fault names its line.
#include "app/script.h"

#include <gtest/gtest.h>

#include "platform/engine.h"

namespace ward360::app {
namespace {

class ScriptProbe : public engine::Component {
 public:
  std::vector<engine::GameObject*> panels;
  int level = 0;
  void Ping() {}
  void SetLevel(int v) { level = v; }
  void Show(engine::GameObject* o) { o->SetActive(true); }
  static void Bind(engine::ClassBuilder<ScriptProbe>& c) {
    c.Field("panels", &ScriptProbe::panels).Field("level", &ScriptProbe::level);
    c.Operation("Ping", &ScriptProbe::Ping)
        .Operation("SetLevel", &ScriptProbe::SetLevel)
        .Operation("Show", &ScriptProbe::Show);
  }
};
ENGINE_REGISTER_COMPONENT(ScriptProbe, "ScriptProbe")

TEST(ScriptTest, ParsesEveryStepKindWithLinesSkippingBlanksAndComments) {
  const char* text =
      "{\"setup\": {\"store\": {\"A\": 1, \"B\": \"x\"}, \"app_version\": \"1.2\", \"system_language\": \"French\","
      " \"device\": \"landscape-left\", \"screen\": {\"w\": 1080, \"h\": 1920}, \"network\": \"none\", \"free_mb\": 50,"
      " \"remote_config\": null, \"now\": \"2024-02-29 23:59\"}}\n"
      "\n"
      "# a comment\n"
      "{\"wait\": 1.5}\n"
      "{\"until\": {\"active\": \"/Canvas/Splash\"}, \"timeout\": 5}\n"
      "{\"expect\": {\"text\": \"/Canvas/Title\", \"equals\": \"Hola\"}}\n"
      "{\"tap\": {\"bound\": \"ScriptProbe.Ping\"}}\n"
      "{\"toggle\": \"/Canvas/T\", \"on\": true}\n"
      "{\"type\": \"/Canvas/Name Field\", \"text\": \"Ana\"}\n"
      "{\"choose\": {\"field\": \"ScriptProbe.panels[2]\"}, \"index\": 3}\n"
      "{\"call\": \"ScriptProbe.SetLevel\", \"arg\": 4}\n"
      "{\"device\": \"face-up\"}\n"
      "{\"network\": \"lan\"}\n"
      "{\"free_mb\": 10}\n"
      "{\"remote_config\": {\"android_version\": \"2\"}}\n"
      "{\"look\": {\"yaw\": -30, \"pitch\": 10}}\n"
      "{\"press\": \"Fire1\"}\n"
      "{\"quit\": true}";
  Script s = ParseScript(text, "s.jsonl");
  ASSERT_TRUE(s.setup);
  EXPECT_EQ(s.setup->store.size(), 2u);
  EXPECT_EQ(*s.setup->appVersion, "1.2");
  EXPECT_TRUE(s.setup->hasRemoteConfig);
  EXPECT_TRUE(s.setup->remoteConfig.isNull());
  ASSERT_EQ(s.steps.size(), 15u);
  EXPECT_EQ(s.steps[0].line, 4);
  EXPECT_EQ(s.steps[0].seconds, 1.5);
  EXPECT_EQ(s.steps[1].kind, Step::Kind::Until);
  EXPECT_EQ(s.steps[1].seconds, 5);
  EXPECT_EQ(s.steps[2].condition.text, "Hola");
  EXPECT_EQ(s.steps[3].selector.kind, Selector::Kind::Bound);
  EXPECT_EQ(s.steps[5].selector.path, "/Canvas/Name Field");
  EXPECT_EQ(s.steps[6].selector.index, 2);
  EXPECT_EQ(s.steps[6].index, 3);
  EXPECT_EQ(s.steps[7].operation, "SetLevel");
  EXPECT_EQ(s.steps[12].yaw, -30);
  EXPECT_EQ(s.steps[12].roll, 0);
  EXPECT_EQ(s.steps[14].kind, Step::Kind::Quit);
  EXPECT_EQ(s.steps[14].line, 18);
}

TEST(ScriptTest, UntilWaitsSixtySecondsByDefaultAndConditionKeysMayComeInAnyOrder) {
  Script s = ParseScript("{\"until\": {\"equals\": \"x\", \"text\": \"/A\"}}", "s");
  EXPECT_EQ(s.steps[0].seconds, 60);
  EXPECT_EQ(s.steps[0].condition.kind, Condition::Kind::Text);
  EXPECT_EQ(s.steps[0].condition.text, "x");
}

TEST(ScriptTest, ParsesNestedConditions) {
  Script s = ParseScript(
      "{\"expect\": {\"all\": [{\"not\": {\"scene\": \"Other\"}}, {\"store_absent\": \"K\"},"
      " {\"request\": {\"kind\": \"probe\", \"ok\": true}}, {\"screen\": {\"orientation\": \"Portrait\","
      " \"autorotate\": {\"portrait\": false}}}, {\"prop\": \"/A\", \"name\": \"alpha\", \"equals\": 0, \"tolerance\": "
      "0.01}]}}",
      "s");
  const Condition& all = s.steps[0].condition;
  ASSERT_EQ(all.children.size(), 5u);
  EXPECT_EQ(all.children[0].kind, Condition::Kind::Not);
  EXPECT_EQ(all.children[0].children[0].text, "Other");
  // Orientation names are kept in one spelling.
  EXPECT_EQ(all.children[3].value.Find("orientation")->asString(), "portrait");
  EXPECT_DOUBLE_EQ(all.children[4].tolerance, 0.01);
}

TEST(ScriptTest, RefusesBadLinesNamingFileLineAndFault) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"{\"wait\": 1", "s.jsonl:2: not valid JSON"},
      {"{\"expect\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
       "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
       "s.jsonl:2: not valid JSON: nested deeper than 200 levels"},
      {"[1, 2]", "s.jsonl:2: expected a step object"},
      {"{\"jump\": 1}", "s.jsonl:2: unknown step \"jump\""},
      {"{\"wait\": -1}", "s.jsonl:2: wait: expected a number of at least 0"},
      {"{\"wait\": 1, \"until\": {\"scene\": \"A\"}}", "one step per line"},
      {"{\"until\": {\"scene\": \"A\"}, \"timout\": 3}", "until: unknown key \"timout\""},
      {"{\"expect\": {\"visible\": \"/A\"}}", "unknown condition \"visible\""},
      {"{\"expect\": {\"text\": \"/A\"}}", "needs one of \"equals\" or \"contains\""},
      {"{\"expect\": {\"prop\": \"/A\", \"name\": \"colour\", \"equals\": 1}}", "\"colour\" is not one of"},
      {"{\"expect\": {\"store\": \"K\", \"equals\": 1.5}}", "integer or a string"},
      {"{\"expect\": {\"request\": {\"kind\": \"ftp\"}}}", "\"ftp\" is not one of"},
      {"{\"expect\": {\"screen\": {\"orientation\": \"sideways\"}}}", "\"sideways\" is not one of"},
      {"{\"expect\": {\"all\": []}}", "non-empty array"},
      {"{\"tap\": \"Canvas/Button\"}", "an object path looks like \"/Root/Child\""},
      {"{\"tap\": {\"field\": \"Nobody.panels\"}}", "no component class \"Nobody\" is registered"},
      {"{\"tap\": {\"field\": \"ScriptProbe.missing\"}}", "class ScriptProbe has no field \"missing\""},
      {"{\"tap\": {\"field\": \"ScriptProbe.panels[x]\"}}", "is not a number"},
      {"{\"tap\": {\"bound\": \"ScriptProbe.Nothing\"}}", "has no operation \"Nothing\""},
      {"{\"toggle\": \"/A\"}", "toggle: needs \"on\""},
      {"{\"choose\": \"/A\", \"index\": -1}", "choose.index: expected a whole number"},
      {"{\"call\": \"ScriptProbe\"}", "expected \"Class.name\""},
      {"{\"call\": \"ScriptProbe.Ping\", \"arg\": 1}", "takes no argument"},
      {"{\"call\": \"ScriptProbe.SetLevel\"}", "needs \"arg\" (integer)"},
      {"{\"call\": \"ScriptProbe.SetLevel\", \"arg\": \"4\"}", "expected integer"},
      {"{\"call\": \"ScriptProbe.Show\", \"arg\": \"/A\"}", "give {\"ref\": \"/Path\"}"},
      {"{\"device\": \"upside-down\"}", "\"upside-down\" is not one of"},
      {"{\"network\": \"wifi\"}", "\"wifi\" is not one of"},
      {"{\"remote_config\": [1]}", "a JSON object of settings, or null"},
      {"{\"look\": {\"yaw\": \"left\"}}", "look.yaw: expected a number"},
      {"{\"press\": \"Fire9\"}", "\"Fire9\" is not one of"},
      {"{\"quit\": false}", "only {\"quit\": true}"},
      {"{\"setup\": {}}", "\"setup\" may only be the first step"},
  };
  for (auto& c : cases) {
    std::string text = std::string("{\"wait\": 0}\n") + c.line;
    try {
      ParseScript(text, "s.jsonl");
      ADD_FAILURE() << "accepted: " << c.line;
    } catch (const ScriptError& e) {
      std::string msg = e.what();
      EXPECT_EQ(msg.rfind("s.jsonl:2: ", 0), 0u) << msg;
      EXPECT_NE(msg.find(c.message), std::string::npos) << c.line << " -> " << msg;
    }
  }
}

TEST(ScriptTest, RefusesBadSetups) {
  struct Case {
    const char* setup;
    const char* message;
  } cases[] = {
      {"{\"stroe\": {}}", "setup: unknown key \"stroe\""},
      {"{\"store\": {\"K\": true}}", "setup.store.K: a store value is an integer or a string"},
      {"{\"store\": {\"K\": 4294967296}}", "setup.store.K: expected a whole number"},
      {"{\"system_language\": \"Klingon\"}", "setup.system_language: \"Klingon\" is not a system language"},
      {"{\"screen\": {\"w\": 1080}}", "setup.screen: expected {\"w\": width, \"h\": height}"},
      {"{\"now\": \"2023-02-29 10:00\"}", "setup.now: expected a local date and time"},
      {"{\"now\": \"2024-01-01 24:00\"}", "setup.now: expected a local date and time"},
      {"{\"free_mb\": \"lots\"}", "setup.free_mb: expected a whole number of megabytes"},
  };
  for (auto& c : cases) {
    try {
      ParseScript(std::string("# comment\n{\"setup\": ") + c.setup + "}", "s.jsonl");
      ADD_FAILURE() << "accepted: " << c.setup;
    } catch (const ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("s.jsonl:2: ") + c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ScriptTest, AnUnreadableScriptIsAScriptError) {
  EXPECT_THROW(LoadScript("/nonexistent/script.jsonl"), ScriptError);
}

}  // namespace
}  // namespace ward360::app
