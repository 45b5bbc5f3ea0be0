/*
 * Checks the path from scene text to live objects: parsing, field binding, references, assets,
 * event bindings and the messages for bad input. Panel declares one field of each kind through
 * Bind, and the registration macro makes it known to the loader by name. Good files go through
 * LoadScene, whose handle completes when the runtime is stepped; bad ones mostly go through
 * ParseScene, which throws at once. The last test exercises the Value parser alone.
 */
#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace engine;

namespace {

enum class Mood { Calm, Busy, Late };

struct Item {
  std::string label;
  GameObject* target = nullptr;
  int weight = 0;
  // Lets the loader fill an Item from a JSON object inside an array, so an error can name the
  // exact spot, such as Panel.items[0].weight.
  static void BindRecord(RecordBuilder<Item>& r) {
    r.Field("label", &Item::label).Field("target", &Item::target).Field("weight", &Item::weight);
  }
};

class Picture : public Asset {};

class Panel : public Component {
 public:
  int count = 0;
  float speed = 0;
  bool on = false;
  std::string title;
  Mood mood = Mood::Calm;
  std::vector<GameObject*> panels;
  std::vector<Item> items;
  Panel* other = nullptr;
  Picture* picture = nullptr;
  SceneEvent<int> changed;
  // Starts at -1 so that a delivered value can be told from no call at all.
  int received = -1;
  static inline int statics = 0;  // survives scene changes
  void Receive(int v) { received = v; }
  void Bump() { ++statics; }
  // The names given here are the keys a scene file uses. A field or operation that is not listed
  // is refused by the loader, even if the class has it.
  static void Bind(ClassBuilder<Panel>& c) {
    c.Field("count", &Panel::count).Field("speed", &Panel::speed).Field("on", &Panel::on);
    c.Field("title", &Panel::title).Field("mood", &Panel::mood).Field("panels", &Panel::panels);
    c.Field("items", &Panel::items).Field("other", &Panel::other).Field("picture", &Panel::picture);
    c.Field("changed", &Panel::changed);
    c.Operation("Receive", &Panel::Receive).Operation("Bump", &Panel::Bump);
  }
};
ENGINE_REGISTER_COMPONENT(Panel, "Panel")

class SceneFileTest : public ::testing::Test {
 protected:
  // The enum and the asset must be registered before a scene that uses them is parsed. Names are
  // listed in enumerator order, so "Busy" in second place reads as Mood::Busy.
  SceneFileTest() {
    RegisterEnum<Mood>("Mood", {"Calm", "Busy", "Late"});
    auto pic = std::make_shared<Picture>();
    rt.AddAsset("pics/logo", pic);
  }
  // Returns the message of a refused file. If the text is accepted the result is "(loaded)", which
  // matches no expected message, so the comparing test fails.
  std::string Error(const std::string& text) {
    try {
      rt.ParseScene({"S", "bad.scene.json", text});
    } catch (const engine::Error& e) {
      return e.what();
    }
    return "(loaded)";
  }
  Runtime rt;
};

// The fields of Canvas refer to /Canvas/A and /Canvas/B, which are written further down, so
// references can be resolved only once the whole tree exists. A is inactive and must still be
// found by its path.
const char* kGood = R"({"scene": "Ward", "objects": [
  {"name": "Canvas", "rect": {"x": 10, "y": -20, "w": 300, "h": 80}, "rotation": [0, 90, 0],
   "components": [{"type": "Panel", "fields": {
      "count": 3, "speed": 1.5, "on": true, "title": "Ward round", "mood": "Busy",
      "panels": [{"ref": "/Canvas/A"}, {"ref": "/Canvas/B"}],
      "items": [{"label": "first", "target": {"ref": "/Canvas/B"}, "weight": 2}],
      "other": {"ref": "/Canvas/B"}, "picture": {"asset": "pics/logo"},
      "changed": [{"target": "/Canvas/B", "component": "Panel", "op": "Receive", "dynamic": true},
                  {"target": "/Canvas/B", "component": "Panel", "op": "Bump"}]}}],
   "children": [
     {"name": "A", "active": false},
     {"name": "B", "components": [{"type": "Panel"}]}]}]})";

TEST_F(SceneFileTest, LoadsObjectsFieldsReferencesAssetsAndBindings) {
  auto h = rt.LoadScene({"fallback", "ward.scene.json", kGood});
  rt.Step();
  ASSERT_EQ(h.Status(), OperationStatus::Succeeded) << h.Error();
  auto* canvas = rt.FindPath("/Canvas");
  ASSERT_TRUE(canvas);
  // The name inside the file wins over the "fallback" name passed with the source.
  EXPECT_EQ(rt.activeScene()->name(), "Ward");
  // In the rect, x and y become the anchored position while w and h become the size.
  EXPECT_EQ(canvas->transform().anchoredPosition, (Vector2{10, -20}));
  EXPECT_EQ(canvas->transform().sizeDelta, (Vector2{300, 80}));
  EXPECT_NEAR(canvas->transform().localEulerAngles().y, 90, 1e-3);
  auto* p = canvas->GetComponent<Panel>();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->count, 3);
  EXPECT_FLOAT_EQ(p->speed, 1.5f);
  EXPECT_TRUE(p->on);
  EXPECT_EQ(p->title, "Ward round");
  EXPECT_EQ(p->mood, Mood::Busy);
  ASSERT_EQ(p->panels.size(), 2u);
  // The first reference is A, written with "active": false, so this checks both the order of the
  // list and the flag.
  EXPECT_FALSE(p->panels[0]->activeSelf());
  auto* b = rt.FindPath("/Canvas/B")->GetComponent<Panel>();
  // The file names only an object; the loader picks the component on it that has the field's type.
  EXPECT_EQ(p->other, b);
  ASSERT_EQ(p->items.size(), 1u);
  EXPECT_EQ(p->items[0].target, &b->gameObject());
  EXPECT_EQ(p->items[0].weight, 2);
  // The test never sets a key on the Picture, so the key comes from its registration or its
  // loading.
  EXPECT_EQ(p->picture->key, "pics/logo");

  // The counter is static and other tests change it too, so only the difference is meaningful.
  int before = Panel::statics;
  // The binding marked dynamic passes the invoked 9 on to Receive; Bump takes no argument and just
  // adds one.
  p->changed.Invoke(9);
  EXPECT_EQ(b->received, 9);
  EXPECT_EQ(Panel::statics, before + 1);

  // The registry lists what a field refers to (the runner's selectors use it).
  std::vector<GameObject*> objs;
  // Index 1 asks for the second entry of panels alone, hence one object, B, and not A.
  p->classInfo()->FindField("panels")->objects(*p, 1, objs);
  ASSERT_EQ(objs.size(), 1u);
  EXPECT_EQ(objs[0]->name(), "B");
}

TEST_F(SceneFileTest, SingleModeReplacesOpenScenesAtTheEndOfTheFrameAndStaticsSurvive) {
  auto first = rt.LoadScene({"", "one.json", R"({"scene": "One", "objects": [{"name": "X", "components": [{"type": "Panel"}]}]})"});
  // Until the frame ends the load stays at 0.9 and is not done, even though the text is already in
  // hand.
  EXPECT_EQ(first.PercentComplete(), 0.9f);
  EXPECT_FALSE(first.IsDone());
  rt.Step();
  ASSERT_TRUE(first.IsDone());
  // Bump takes this to 42 before the second load. Finding 42 afterwards shows that replacing the
  // scene does not reset statics.
  Panel::statics = 41;
  rt.FindPath("/X")->GetComponent<Panel>()->Bump();
  bool completed = false;
  auto second = rt.LoadScene({"", "two.json", R"({"scene": "Two", "objects": [{"name": "Y"}]})"});
  // The callback is attached after LoadScene returns and still fires, because completion waits for
  // the step.
  second.OnCompleted([&](const OperationHandle<Scene*>& h) { completed = h.Status() == OperationStatus::Succeeded; });
  EXPECT_TRUE(rt.FindPath("/X"));  // still there until the frame ends
  rt.Step();
  EXPECT_TRUE(completed);
  EXPECT_FALSE(rt.FindPath("/X"));
  EXPECT_TRUE(rt.FindPath("/Y"));
  EXPECT_EQ(rt.openScenes().size(), 1u);
  EXPECT_EQ(Panel::statics, 42);
}

TEST_F(SceneFileTest, ABadFileFailsTheLoadAndKeepsTheOpenScene) {
  rt.LoadScene({"", "one.json", R"({"objects": [{"name": "X"}]})"});
  rt.Step();
  auto h = rt.LoadScene({"", "broken.json", R"({"objects": [{"name": "Y", "components": [{"type": "Nope"}]}]})"});
  rt.Step();
  // The fault is reported through the handle and not thrown by LoadScene, and the scene opened
  // before stays whole.
  EXPECT_EQ(h.Status(), OperationStatus::Failed);
  EXPECT_EQ(h.Error(), "broken.json: /Y: unknown component \"Nope\"");
  EXPECT_TRUE(rt.FindPath("/X"));
}

TEST_F(SceneFileTest, AFileReadAheadIsLoadedFromItsValueAndItsFaultsNameTheFile) {
  // The text is only for messages once a loader has read it into a value.
  auto value = std::make_shared<Value>();
  std::string err;
  ASSERT_TRUE(Value::Parse(R"({"scene": "Ahead", "objects": [{"name": "A", "components": [{"type": "Panel", "fields": {"count": 3}}]}]})", *value, err));
  // This text is not JSON, so the load can succeed only if the parsed value is used in its place.
  SceneSource ahead{"", "ahead.json", "not read again"};
  ahead.parsed = value;
  auto h = rt.LoadScene(ahead);
  rt.Step();
  ASSERT_EQ(h.Status(), OperationStatus::Succeeded) << h.Error();
  EXPECT_EQ(rt.FindPath("/A")->GetComponent<Panel>()->count, 3);

  // Refills the same Value that ahead.parsed points to, so the second load sees the new content
  // without touching ahead. The first load has finished by now.
  ASSERT_TRUE(Value::Parse(R"({"objects": [{"name": "B", "components": [{"type": "Nope"}]}]})", *value, err));
  auto bad = rt.LoadScene(ahead);
  rt.Step();
  EXPECT_EQ(bad.Error(), "ahead.json: /B: unknown component \"Nope\"");
}

TEST_F(SceneFileTest, BadFilesAreRefusedWithFileObjectAndField) {
  // Builds a Canvas holding one Panel with the given fields, plus a child B without components.
  // Cases that need an object lacking a Panel point at /Canvas/B.
  auto obj = [](const std::string& fields) {
    return R"({"objects": [{"name": "Canvas", "children": [{"name": "B"}], "components": [{"type": "Panel", "fields": )" +
           fields + "}]}]}";
  };
  // Each message starts with the file, then the object path and the field where they apply. In the
  // nesting case the text before the brackets is 12 characters and the outer object is level 1, so
  // the 200th bracket, at column 212, opens level 201 and is the first one refused.
  struct Case {
    std::string text, message;
  } cases[] = {
      {"{", "bad.scene.json: not valid JSON: "},
      // Deep enough to overflow the stack of a recursive reader.
      {R"({"objects": )" + std::string(25000, '[') + std::string(25000, ']') + "}",
       "bad.scene.json: not valid JSON: nested deeper than 200 levels at line 1, column 212"},
      {R"({"objects": 3})", "bad.scene.json: \"objects\" must be an array"},
      {R"({"objects": [{"name": "A", "colour": 1}]})", "bad.scene.json: /A: unknown key \"colour\""},
      {obj(R"({"cuont": 1})"), "bad.scene.json: /Canvas: Panel.cuont: unknown field"},
      {obj(R"({"count": "three"})"), "bad.scene.json: /Canvas: Panel.count: expected integer, got string"},
      {obj(R"({"count": 1.5})"), "bad.scene.json: /Canvas: Panel.count: expected a 32-bit integer, got 1.5"},
      {obj(R"({"mood": "Angry"})"), "bad.scene.json: /Canvas: Panel.mood: \"Angry\" is not a member of Mood"},
      {obj(R"({"panels": [{"ref": "/Canvas/B"}, {"ref": "/Canvas/Q"}]})"),
       "bad.scene.json: /Canvas: Panel.panels[1]: dangling reference \"/Canvas/Q\""},
      {obj(R"({"items": [{"weight": true}]})"), "bad.scene.json: /Canvas: Panel.items[0].weight: expected integer, got boolean"},
      {obj(R"({"other": {"ref": "/Canvas/B"}})"),
       "bad.scene.json: /Canvas: Panel.other: the object /Canvas/B has no component of the field's type"},
      {obj(R"({"picture": {"asset": "pics/none"}})"), "bad.scene.json: /Canvas: Panel.picture: no asset \"pics/none\""},
      {obj(R"({"changed": [{"target": "/Canvas", "component": "Panel", "op": "Recieve"}]})"),
       "bad.scene.json: /Canvas: Panel.changed[0]: class Panel has no operation \"Recieve\""},
      {obj(R"({"changed": [{"target": "/Canvas", "component": "Panel", "op": "Receive", "arg": "x"}]})"),
       "bad.scene.json: /Canvas: Panel.changed[0]: Panel.Receive: expected integer, got string"},
      {obj(R"({"changed": [{"target": "/Canvas/B", "component": "Panel", "op": "Bump"}]})"),
       "bad.scene.json: /Canvas: Panel.changed[0]: the object /Canvas/B has no component Panel"},
  };
  for (auto& c : cases) {
    std::string got = Error(c.text);
    // Only the beginning is compared, because the message for the first case goes on with the
    // parser's own wording.
    EXPECT_EQ(got.substr(0, c.message.size()), c.message) << c.text;
  }
}

TEST_F(SceneFileTest, LintChecksAssetReferencesForFormOnly) {
  SceneSource src{"S", "lint.json",
                  R"({"objects": [{"name": "C", "components": [{"type": "Panel", "fields": {"picture": {"asset": "later"}}}]}]})"};
  // With this off, an asset key that is not registered is accepted, so a file can be checked
  // without its assets.
  src.resolveAssets = false;
  EXPECT_NO_THROW(rt.ParseScene(src));
  src.text = R"({"objects": [{"name": "C", "components": [{"type": "Panel", "fields": {"picture": 5}}]}]})";
  // A number is not an asset reference at all, so the form check still refuses it.
  EXPECT_THROW(rt.ParseScene(src), engine::Error);
}

}  // namespace

namespace {

// Shows that GameObject takes part in bindings under its own name, like a component, but only with
// the operations it offers: SetActive is accepted and Destroy is refused at parse time.
TEST(SceneBindings, GameObjectSetActiveIsBindableAndChecked) {
  Runtime rt;
  const char* text = R"({"objects": [
    {"name": "Host", "components": [{"type": "Panel", "fields": {"changed": [
      {"target": "/Other", "component": "GameObject", "op": "SetActive", "arg": false}]}}]},
    {"name": "Other"}]})";
  auto h = rt.LoadScene({"S", "b.json", text});
  rt.Step();
  ASSERT_EQ(h.Status(), OperationStatus::Succeeded) << h.Error();
  // The binding is not dynamic, so the 1 is ignored and SetActive gets the false written in the
  // file.
  rt.FindPath("/Host")->GetComponent<Panel>()->changed.Invoke(1);
  EXPECT_FALSE(rt.FindPath("/Other")->activeSelf());

  std::string bad = R"({"objects": [{"name": "Host", "components": [{"type": "Panel", "fields": {"changed": [
      {"target": "/Host", "component": "GameObject", "op": "Destroy"}]}}]}]})";
  EXPECT_THROW(rt.ParseScene({"S", "b.json", bad}), Error);
}

}  // namespace

TEST(ValueParseTest, ReadsEveryKindInOrderAndARepeatedKeyTakesItsLastValue) {
  Value v;
  std::string error;
  ASSERT_TRUE(Value::Parse(R"({"b": [null, true, -3, 18446744073709551615, 2.5, "é\n"], "a": {}, "b2": []})", v, error))
      << error;
  ASSERT_EQ(v.members().size(), 3u);
  EXPECT_EQ(v.members()[0].first, "b");
  EXPECT_EQ(v.members()[1].first, "a") << "written order, not sorted";
  auto& items = v.Find("b")->items();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_TRUE(items[0].isNull());
  EXPECT_TRUE(items[1].asBool());
  EXPECT_EQ(items[2].asInt(), -3);
  // The number is 2 to the power 64 minus 1, above the signed 64-bit range. It must still count as
  // an integer and not turn into a double.
  EXPECT_TRUE(items[3].isInt());
  EXPECT_EQ(items[4].asDouble(), 2.5);
  EXPECT_EQ(items[5].asString(), "é\n");
  EXPECT_TRUE(v.Find("a")->isObject());
  EXPECT_TRUE(v.Find("b2")->isArray());

  // As the library's own tree reads it: first place, last value; small objects and large ones.
  for (int n : {2, 40}) {
    std::string text = "{";
    for (int i = 0; i < n; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    text += "\"k0\": \"last\"}";
    ASSERT_TRUE(Value::Parse(text, v, error)) << error;
    EXPECT_EQ(v.members().size(), static_cast<size_t>(n)) << n;
    EXPECT_EQ(v.members()[0].first, "k0");
    EXPECT_EQ(v.members()[0].second.asString(), "last") << n;
  }

  // The ninth character is the closing brace, where a key should follow the comma; that is the
  // column in the message.
  EXPECT_FALSE(Value::Parse(R"({"a": 1,})", v, error));
  EXPECT_EQ(error,
            "parse error at line 1, column 9: syntax error while parsing object key - unexpected '}'; expected string "
            "literal");
  EXPECT_FALSE(Value::Parse("[1] [2]", v, error)) << "one value only";
}
