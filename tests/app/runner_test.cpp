// The runner plays scripts against a scene in this process: steps, selectors and conditions,
// on the deterministic clock.
#include "app/runner.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/device_wiring.h"
#include "app/event_log.h"
#include "app/script.h"
#include "platform/device.h"
#include "platform/disk_space.h"
#include "platform/engine.h"
#include "platform/local_store.h"
#include "platform/widgets.h"

namespace ward360::app {
namespace {

using namespace engine;

// The component the scripts act on. Its operations leave traces a test can read: counters and
// flags through probe_, log lines and trace events through the runner's conditions.
class RunnerProbe : public Component {
 public:
  // Filled from the scene with Panel A, Panel B and Title in that order. Some tests replace the
  // list to point a field selector at other objects.
  std::vector<GameObject*> panels;
  int pings = 0, level = 0, fires = 0;
  bool flag = false;
  // The number is raised before it is logged, so the first call writes "pinged 1".
  void Ping() { Debug::Log("pinged " + std::to_string(++pings)); }
  void SetFlag(bool on) { flag = on; }
  void SetLevel(int v) { level = v; }
  void Show(GameObject* o) { o->SetActive(true); }
  // Invoke finds the method by its name, so the text must match the name ShowFirst is bound under.
  void ShowLater() { Invoke("ShowFirst", 2.0f); }
  // Needs at least one entry in panels; with the scene as written it shows Panel A.
  void ShowFirst() { panels[0]->SetActive(true); }
  // Records a finished request without any network, in the shape the request condition reads:
  // kind, target, ok and detail.
  void Probe() {
    Runtime::Current().Trace("request",
                             {{"kind", "probe"}, {"target", "127.0.0.1"}, {"ok", true}, {"detail", "20 ms"}});
  }
  void Terms() { Application::OpenURL("https://example.org/terms"); }
  void Bye() { Application::Quit(); }
  // Counts frames in which the button went down, so one press must give exactly 1 however many
  // frames follow.
  void Update() override {
    if (Input::GetButtonDown("Fire1")) ++fires;
  }
  // Bindings in the scene, call steps and selectors use these names. Only panels and level are
  // fields a scene or selector can reach; pings, flag and fires are read through the pointer in
  // C++.
  static void Bind(ClassBuilder<RunnerProbe>& c) {
    c.Field("panels", &RunnerProbe::panels).Field("level", &RunnerProbe::level);
    c.Operation("Ping", &RunnerProbe::Ping).Operation("SetFlag", &RunnerProbe::SetFlag);
    c.Operation("SetLevel", &RunnerProbe::SetLevel).Operation("Show", &RunnerProbe::Show);
    c.Operation("ShowLater", &RunnerProbe::ShowLater).Operation("ShowFirst", &RunnerProbe::ShowFirst);
    c.Operation("Probe", &RunnerProbe::Probe)
        .Operation("Terms", &RunnerProbe::Terms)
        .Operation("Bye", &RunnerProbe::Bye);
  }
};
// The name must equal the "type" used in the scene below, or the loader could not match the two.
ENGINE_REGISTER_COMPONENT(RunnerProbe, "RunnerProbe")

const char* kScene = R"({"scene": "Test", "objects": [
  {"name": "Main Camera", "components": [{"type": "Camera"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Title", "components": [{"type": "Text", "fields": {"text": "Hello", "fontSize": 40}}]},
    {"name": "Panel A", "active": false, "components": [{"type": "CanvasGroup", "fields": {"alpha": 0.5}}]},
    {"name": "Panel B", "children": [{"name": "Inner"}]},
    {"name": "Panel B", "active": false},
    {"name": "Go", "components": [{"type": "Image", "fields": {"sprite": {"asset": "go-icon"}}},
      {"type": "Button", "fields": {"onClick": [{"target": "/Logic", "component": "RunnerProbe", "op": "Ping"}]}}]},
    {"name": "Locked", "components": [{"type": "Button", "fields": {"interactable": false,
      "onClick": [{"target": "/Logic", "component": "RunnerProbe", "op": "Bye"}]}}]},
    {"name": "Agree", "components": [{"type": "Toggle", "fields": {"onValueChanged":
      [{"target": "/Logic", "component": "RunnerProbe", "op": "SetFlag", "dynamic": true}]}}]},
    {"name": "Country", "components": [{"type": "Dropdown", "fields": {"options": ["Spain", "France", "China"],
      "captionText": {"ref": "/Canvas/Country/Label"}}}], "children": [{"name": "Label", "components": [{"type": "Text"}]}]},
    {"name": "Name Field", "components": [{"type": "InputField"}]},
    {"name": "Pin", "components": [{"type": "InputField", "fields": {"contentType": "Pin"}}]},
    {"name": "Bar", "components": [{"type": "Image", "fields": {"fillAmount": 0.25}}]}
  ]},
  {"name": "Sphere", "components": [{"type": "Renderer", "fields": {"color": [0, 0, 0, 0.75]}}]},
  {"name": "Logic", "rotation": [0, 90, 0], "rect": {"x": 10, "y": -20}, "components": [{"type": "RunnerProbe",
    "fields": {"panels": [{"ref": "/Canvas/Panel A"}, {"ref": "/Canvas/Panel B"}, {"ref": "/Canvas/Title"}]}}]}
]})";

// Loads kScene into a runtime in this process and plays scripts through a real Runner. The store,
// the device and the log output are replaced, so a test depends on nothing outside the process.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts with an empty store in memory, which TearDown removes again.
    LocalStore::Install(MakeMemoryStore());
    device_ = HeadlessDeviceKit::Install();
    // Conditions on urls, requests and quitting look at events that already happened, so the sink
    // is connected before the scene loads.
    rt_.SetTraceSink(&events_);
    // Drops the printed output only. The log condition still finds the lines, as the tap test
    // shows with "pinged 2".
    rt_.SetLogOutput([](std::string_view, bool) {});
    // Steps that concern the device, such as press, look and network, leave the runner through
    // this hook and act on the headless device.
    runner_.deviceStep = [this](const Step& s) { return device_.Apply(s); };
    runner_.screen = ReadScreen;
    // Added before the load because the Image of Go refers to the asset by this name.
    rt_.AddAsset("go-icon", std::make_shared<Sprite>());
    // The load is finished by the step that follows, so its status is checked only after that.
    auto h = rt_.LoadScene({"Test", "test.scene.json", kScene});
    rt_.Step();
    // Without a loaded scene probe_ would stay null, so the setup stops here with the load error.
    ASSERT_EQ(h.Status(), OperationStatus::Succeeded) << h.Error();
    probe_ = rt_.FindObjectOfType<RunnerProbe>();
  }
  void TearDown() override {
    LocalStore::Install(nullptr);
    HeadlessDeviceKit::Uninstall();
  }
  // The failure of the script ("" when it ran to its end).
  std::string Play(const std::string& script) {
    // The given name opens every failure, followed by the line of the step, as in "s.jsonl:2: ".
    Script s = ParseScript(script, "s.jsonl");
    std::string failure;
    if (runner_.RunScript(s, failure)) return "";
    // An empty string means success to the callers, so a failure without text gets one of its own.
    return failure.empty() ? "failed without a message" : failure;
  }
  // Every condition of the list holds (one expect line each).
  void ExpectAllHold(const std::vector<std::string>& conditions) {
    // Each condition is a script of its own, so one that fails does not hide the others.
    for (auto& c : conditions) EXPECT_EQ(Play("{\"expect\": " + c + "}"), "") << c;
  }

  // The order of these members matters: the runner holds on to the runtime and the log, so both
  // are declared before it and destroyed after it.
  EventLog events_;
  Runtime rt_;
  Runner runner_{rt_, events_, Pacing{}};
  HeadlessDeviceKit device_;
  RunnerProbe* probe_ = nullptr;
};

// The clock runs at 30 frames a second: 1 s gives 30 frames, 0.5 s gives 15 and 0 s none, 45 in
// all.
TEST_F(RunnerTest, WaitRunsExactlyItsSecondsOfFrames) {
  int64_t before = rt_.frameCount();
  EXPECT_EQ(Play("{\"wait\": 1}\n{\"wait\": 0.5}\n{\"wait\": 0}"), "");
  EXPECT_EQ(rt_.frameCount() - before, 45);
}

TEST_F(RunnerTest, UntilRunsFramesUntilTheConditionHoldsAndFailsAfterItsTimeout) {
  // ShowLater acts after 2 simulated seconds, within the timeout of 3. The step may notice it up
  // to one frame late, hence the tolerance of 1/30.
  double start = rt_.time();
  EXPECT_EQ(
      Play("{\"call\": \"RunnerProbe.ShowLater\"}\n{\"until\": {\"active\": \"/Canvas/Panel A\"}, \"timeout\": 3}"),
      "");
  EXPECT_NEAR(rt_.time() - start, 2.0, 1.0 / 30 + 1e-9);
  // Holds at once: no frame runs.
  int64_t frame = rt_.frameCount();
  EXPECT_EQ(Play("{\"until\": {\"active\": \"/Canvas/Panel A\"}}"), "");
  // The condition is tested before the first frame is run, so one that holds already costs no
  // time.
  EXPECT_EQ(rt_.frameCount(), frame);

  start = rt_.time();
  EXPECT_EQ(Play("{\"wait\": 0}\n{\"until\": {\"inactive\": \"/Canvas/Title\"}, \"timeout\": 1.5}\n{\"call\": "
                 "\"RunnerProbe.Ping\"}"),
            "s.jsonl:2: waited 1.5 s for /Canvas/Title to be inactive, saw /Canvas/Title active");
  // A timeout is used up exactly: 1.5 s are 45 frames, with no extra frame before the failure.
  EXPECT_NEAR(rt_.time() - start, 1.5, 1e-6);
  EXPECT_EQ(probe_->pings, 0) << "a failed step stops the script";
}

TEST_F(RunnerTest, ExpectNamesWhatWasSeenInstead) {
  // An empty message marks a condition that holds. The others give a part of the failure that must
  // appear after the file and line.
  struct Case {
    const char* condition;
    const char* message;
  } cases[] = {
      {R"({"text": "/Canvas/Title", "equals": "Hola"})",
       R"(expected text of /Canvas/Title to equal "Hola", saw "Hello")"},
      {R"({"text": "/Canvas/Title", "contains": "ola"})",
       R"(expected text of /Canvas/Title to contain "ola", saw "Hello")"},
      {R"({"active": "/Canvas/Panel B/Inner"})", ""},
      {R"({"active": "/Canvas/Panel A"})", "saw /Canvas/Panel A inactive (its own flag is off)"},
      {R"({"inactive": "/Canvas/Title"})", "expected /Canvas/Title to be inactive, saw /Canvas/Title active"},
      {R"({"active": "/Canvas/Nothing"})", "saw no object /Canvas/Nothing in the open scenes"},
      {R"({"text": "/Canvas/Bar", "equals": ""})", "saw /Canvas/Bar has no text element, text input or dropdown"},
      {R"({"prop": "/Canvas/Bar", "name": "fill", "equals": 0.3})",
       "expected fill of /Canvas/Bar to equal 0.3, saw 0.25"},
      {R"({"prop": "/Canvas/Title", "name": "on", "equals": true})", "saw /Canvas/Title has no toggle"},
      {R"({"scene": "Main"})", R"(expected scene "Main" to be open, saw open: "Test")"},
      {R"({"store": "LEVEL", "equals": 2})", "expected store LEVEL to equal 2, saw no value"},
      {R"({"log": "pinged"})", R"(expected a log line containing "pinged", saw none)"},
      {R"({"not": {"text": "/Canvas/Title", "equals": "Hello"}})",
       R"(expected not (text of /Canvas/Title to equal "Hello"), saw "Hello")"},
      {R"({"all": [{"scene": "Test"}, {"active": "/Canvas/Panel A"}]})", "expected /Canvas/Panel A to be active"},
  };
  for (auto& c : cases) {
    std::string failure = Play(std::string("{\"expect\": ") + c.condition + "}");
    if (c.message[0] == 0)
      EXPECT_EQ(failure, "") << c.condition;
    else
      EXPECT_EQ(failure.rfind(std::string("s.jsonl:1: "), 0), 0u) << failure;
    // This runs for the passing cases too, where searching for an empty text finds it at position
    // 0.
    EXPECT_NE(failure.find(c.message), std::string::npos) << c.condition << " -> " << failure;
  }
}

TEST_F(RunnerTest, SelectorsFindObjectsByPathFieldAndBinding) {
  // Panel B exists twice and only the first is active, so the first condition holds only if the
  // path takes the first of them. The field selectors use an index from 0, where [2] is Title.
  ExpectAllHold({
      // The first of equally named siblings; names with spaces.
      R"({"active": "/Canvas/Panel B"})",
      R"({"text": "/Canvas/Name Field", "equals": ""})",
      // Every object of a field; one entry of an array.
      R"({"inactive": {"field": "RunnerProbe.panels[0]"}})",
      R"({"active": {"field": "RunnerProbe.panels[2]"}})",
      R"({"text": {"field": "RunnerProbe.panels[2]"}, "equals": "Hello"})",
      R"({"active": {"bound": "RunnerProbe.Ping"}})",
  });
  // A field without an index stands for all its objects, and active asks it of each. Panel A is
  // the one that fails.
  EXPECT_NE(Play(R"({"expect": {"active": {"field": "RunnerProbe.panels"}}})").find("saw /Canvas/Panel A inactive"),
            std::string::npos);
  // The list has entries 0 to 2, so 7 names nothing. The step fails and says which object carries
  // the field.
  EXPECT_NE(Play(R"({"tap": {"field": "RunnerProbe.panels[7]"}})")
                .find("RunnerProbe.panels[7] (on /Logic) refers to no object"),
            std::string::npos);
  // Probe is a registered operation, but no control in the scene is bound to it, and a tap needs a
  // control.
  EXPECT_NE(Play(R"({"tap": {"bound": "RunnerProbe.Probe"}})")
                .find("no active button or toggle is bound to RunnerProbe.Probe"),
            std::string::npos);
  // Fields the code sets count too.
  probe_->panels = {rt_.FindPath("/Canvas/Bar")};
  // The line above changed the list in memory, so the selector must read the live component and
  // not the scene text. The single entry is now Bar, filled to 0.25.
  ExpectAllHold({R"({"prop": {"field": "RunnerProbe.panels"}, "name": "fill", "equals": 0.25})"});
}

TEST_F(RunnerTest, TwinsAreShownWhenOneIsSeenAndSetAlikeByTheirOwnFlags) {
  // Twins: one shown, one whose own flag is on under a hidden parent (the other layout).
  rt_.FindPath("/Canvas/Panel A")->SetActive(true);
  // Inner has its own flag on. Hiding its parent next makes it inactive in the scene while that
  // flag stays on.
  auto* hiddenLayout = rt_.FindPath("/Canvas/Panel B")->children()[0].get();
  rt_.FindPath("/Canvas/Panel B")->SetActive(false);
  probe_->panels = {rt_.FindPath("/Canvas/Panel A"), hiddenLayout};
  // Now Panel A is visible and Inner is not, while both own flags are on. So shown asks for at
  // least one visible object, and active_self asks for the own flag of every one.
  ExpectAllHold({
      R"({"shown": {"field": "RunnerProbe.panels"}})",
      R"({"active_self": {"field": "RunnerProbe.panels"}})",
      R"({"not": {"hidden": {"field": "RunnerProbe.panels"}}})",
      R"({"not": {"inactive_self": {"field": "RunnerProbe.panels"}}})",
  });
  // The old pair cannot say it: one twin is always inactive in the hierarchy.
  EXPECT_NE(Play(R"({"expect": {"active": {"field": "RunnerProbe.panels"}}})"), "");
  // Both hidden; then set apart.
  rt_.FindPath("/Canvas/Panel A")->SetActive(false);
  // Panel A is off by its own flag and Inner through its parent; hidden accepts both since neither
  // is visible.
  ExpectAllHold({R"({"hidden": {"field": "RunnerProbe.panels"}})"});
  EXPECT_NE(Play(R"({"expect": {"shown": {"field": "RunnerProbe.panels"}}})").find("none of 2 objects shown"),
            std::string::npos);
  // The own flags now differ, off for Panel A and on for Inner, so the pair is no longer set
  // alike.
  EXPECT_NE(Play(R"({"expect": {"active_self": {"field": "RunnerProbe.panels"}}})")
                .find("/Canvas/Panel A has its own flag off"),
            std::string::npos);
  // A path that finds nothing fails even for hidden, so a misspelled path cannot pass as a hidden
  // object.
  EXPECT_NE(Play(R"({"expect": {"hidden": "/Canvas/Nothing"}})").find("saw no object /Canvas/Nothing"),
            std::string::npos);
}

TEST_F(RunnerTest, TapClicksOnlyActiveInteractableControls) {
  // The same button is reached once by its path and once by its binding, giving two pings.
  EXPECT_EQ(Play(R"({"tap": "/Canvas/Go"})"
                 "\n"
                 R"({"tap": {"bound": "RunnerProbe.Ping"}})"),
            "");
  EXPECT_EQ(probe_->pings, 2);
  ExpectAllHold({R"({"log": "pinged 2"})"});
  // Locked is bound to Bye, so if the click went through the runtime would be quitting, which the
  // next line rules out.
  EXPECT_NE(Play(R"({"tap": "/Canvas/Locked"})").find("s.jsonl:1: tap /Canvas/Locked: "), std::string::npos);
  EXPECT_FALSE(rt_.quitting());
  rt_.FindPath("/Canvas/Go")->SetActive(false);
  // The button is hidden now, and the count below must still be 2: the tap fails and does not
  // reach the operation.
  std::string hidden = Play(R"({"tap": "/Canvas/Go"})");
  EXPECT_NE(hidden.find("/Canvas/Go"), std::string::npos) << hidden;
  EXPECT_EQ(probe_->pings, 2);
  EXPECT_NE(Play(R"({"tap": "/Canvas/Title"})").find("has no button or toggle"), std::string::npos);
}

TEST_F(RunnerTest, ToggleTypeAndChooseGoThroughTheUserPath) {
  // The steps act as a user would, so the controls' own events fire: the toggle passes its new
  // value to SetFlag through the dynamic binding. Choices are counted from 0, so index 2 is China.
  EXPECT_EQ(Play(R"({"toggle": "/Canvas/Agree", "on": true})"
                 "\n"
                 R"({"type": "/Canvas/Name Field", "text": "Ana María"})"
                 "\n"
                 R"({"choose": "/Canvas/Country", "index": 2})"),
            "");
  EXPECT_TRUE(probe_->flag);
  ExpectAllHold({
      R"({"prop": "/Canvas/Agree", "name": "on", "equals": true})",
      R"({"text": "/Canvas/Name Field", "equals": "Ana María"})",
      R"({"text": "/Canvas/Country", "equals": "China"})",
      R"({"prop": "/Canvas/Country", "name": "value", "equals": 2})",
      R"({"prop": "/Canvas/Country", "name": "options", "equals": ["Spain", "France", "China"]})",
  });
  // With three options the valid indexes are 0 to 2.
  EXPECT_NE(Play(R"({"choose": "/Canvas/Country", "index": 3})").find("out of range"), std::string::npos);
  // A pin reaches neither the trace nor a message.
  EXPECT_NE(Play(R"({"type": "/Canvas/Pin", "text": "4711"})"
                 "\n"
                 R"({"expect": {"text": "/Canvas/Pin", "equals": "0000"}})")
                .find("saw a hidden text of 4 bytes"),
            std::string::npos);
  // Nor the pin a condition expects, whether it holds, fails or is nested.
  EXPECT_EQ(Play(R"({"until": {"all": [{"text": "/Canvas/Pin", "equals": "4711"}]}, "timeout": 1})"), "");
  // The field does contain 4711, so the negated condition fails. The message must describe what
  // was expected without quoting it.
  std::string failure = Play(R"({"expect": {"not": {"text": "/Canvas/Pin", "contains": "4711"}}})");
  EXPECT_NE(failure.find("to contain [redacted]"), std::string::npos) << failure;
  EXPECT_EQ(failure.find("4711"), std::string::npos) << failure;
  // Looks through all events recorded so far, including those of the typing step and of the
  // conditions above.
  for (auto& e : events_.events()) EXPECT_EQ(e.fields.dump().find("4711"), std::string::npos) << e.fields.dump();
  EXPECT_NE(Play(R"({"type": "/Canvas/Title", "text": "x"})").find("has no text input"), std::string::npos);
  EXPECT_NE(Play(R"({"toggle": "/Canvas/Go", "on": true})").find("has no toggle"), std::string::npos);
}

TEST_F(RunnerTest, PropertiesReadAsAUserSeesThem) {
  // Alpha comes from the CanvasGroup of Panel A, but from the fourth colour value of Sphere's
  // material. The fill is 0.25, which is within 0.06 of 0.2. Angles are compared as directions, so
  // 360 and -270 equal 0 and 90. The position is the x and y of the rect.
  ExpectAllHold({
      R"({"prop": "/Canvas/Panel A", "name": "alpha", "equals": 0.5})",
      R"({"prop": "/Sphere", "name": "alpha", "equals": 0.75})",
      R"({"prop": "/Canvas/Title", "name": "font_size", "equals": 40})",
      R"({"prop": "/Canvas/Bar", "name": "fill", "equals": 0.2, "tolerance": 0.06})",
      R"({"prop": "/Canvas/Locked", "name": "interactable", "equals": false})",
      R"({"prop": "/Canvas/Go", "name": "sprite", "equals": "go-icon"})",
      R"({"prop": "/Canvas/Bar", "name": "sprite", "equals": null})",
      R"({"prop": "/Logic", "name": "rotation", "equals": [0, 90, 0]})",
      R"({"prop": "/Logic", "name": "local_rotation", "equals": [360, -270, 0]})",
      R"({"prop": "/Logic", "name": "position", "equals": [10, -20]})",
  });
  // Logic has neither a UI group nor a material, so the property is reported as missing and gets
  // no default of 1.
  EXPECT_NE(Play(R"({"expect": {"prop": "/Logic", "name": "alpha", "equals": 1}})").find("has no UI alpha or material"),
            std::string::npos);
}

TEST_F(RunnerTest, StoreLogUrlRequestAndSceneConditionsReadWhatHappened) {
  // The values are written straight to the store, as an integer and as a string, because the store
  // condition compares types too.
  LocalStore::Get().SetInt("LEVEL", 3);
  LocalStore::Get().SetString("NAME", "Ana");
  EXPECT_EQ(Play(R"({"call": "RunnerProbe.Probe"})"
                 "\n"
                 R"({"call": "RunnerProbe.Terms"})"
                 "\n"
                 R"({"call": "RunnerProbe.Ping"})"),
            "");
  // A target, url or log text needs only to be part of what was recorded: "127.0.0" matches
  // 127.0.0.1. The last three conditions show that kinds without any event simply do not match.
  ExpectAllHold({
      R"({"store": "LEVEL", "equals": 3})",
      R"({"store": "NAME", "equals": "Ana"})",
      R"({"store_absent": "EMAIL"})",
      R"({"log": "pinged 1"})",
      R"({"url": "example.org/terms"})",
      R"({"request": {"kind": "probe"}})",
      R"({"request": {"kind": "probe", "target": "127.0.0", "ok": true}})",
      R"({"scene": "Test"})",
      R"({"not": {"request": {"kind": "download"}}})",
      R"({"not": {"request": {"kind": "clear"}}})",
      R"({"not": {"request": {"kind": "dependencies"}}})",
  });
  // The number 3 and the text "3" differ, and the message names the stored type so that the reader
  // can tell why.
  EXPECT_NE(Play(R"({"expect": {"store": "LEVEL", "equals": "3"}})").find("saw 3 (an integer)"), std::string::npos);
  EXPECT_NE(Play(R"({"expect": {"store_absent": "NAME"}})").find("saw \"Ana\""), std::string::npos);
  // A request of that kind exists but with another result, so it is shown. The cloud case below
  // has none to show and says so.
  EXPECT_NE(Play(R"({"expect": {"request": {"kind": "probe", "ok": false}}})").find("saw {\"kind\":\"probe\""),
            std::string::npos);
  EXPECT_NE(Play(R"({"expect": {"request": {"kind": "cloud"}}})").find("no completed request of kind cloud"),
            std::string::npos);
}

TEST_F(RunnerTest, CallPassesArgumentsAsABindingWouldAndNeedsAComponent) {
  // A plain value goes to SetLevel as an int, while {"ref": path} is resolved to the object before
  // Show gets it.
  EXPECT_EQ(Play(R"({"call": "RunnerProbe.SetLevel", "arg": 7})"
                 "\n"
                 R"({"call": "RunnerProbe.Show", "arg": {"ref": "/Canvas/Panel A"}})"),
            "");
  EXPECT_EQ(probe_->level, 7);
  EXPECT_TRUE(rt_.FindPath("/Canvas/Panel A")->activeSelf());
  EXPECT_NE(Play(R"({"call": "RunnerProbe.Show", "arg": {"ref": "/Nowhere"}})").find("no object /Nowhere"),
            std::string::npos);
  // The component is gone after the next step, so the call finds no instance although the class is
  // still registered. probe_ is not used from here on.
  Destroy(*probe_);
  rt_.Step();
  EXPECT_EQ(Play(R"({"call": "RunnerProbe.Ping"})"),
            "s.jsonl:1: call RunnerProbe.Ping: no component of class RunnerProbe in the open scenes");
}

// Quitting ends the script as a success: the result is empty although the ping step was left out.
TEST_F(RunnerTest, QuitEndsTheRunAndLaterStepsDoNotRun) {
  EXPECT_EQ(Play(R"({"quit": true})"
                 "\n"
                 R"({"call": "RunnerProbe.Ping"})"),
            "");
  EXPECT_TRUE(rt_.hasQuit());
  EXPECT_EQ(probe_->pings, 0);
  EXPECT_FALSE(events_.OfKind("quit").empty());
}

TEST_F(RunnerTest, DeviceStepsChangeTheHeadlessDevice) {
  // The wait of 0.1 s runs three frames. The button counts as going down in one of them only, so
  // fires is 1.
  EXPECT_EQ(Play(R"({"press": "Fire1"})"
                 "\n"
                 R"({"wait": 0.1})"),
            "");
  EXPECT_EQ(probe_->fires, 1);
  // Pitch turns the camera around x and yaw around y, so yaw 90 and pitch 10 read as [10, 90, 0].
  EXPECT_EQ(
      Play(
          R"({"look": {"yaw": 90, "pitch": 10}})"
          "\n"
          R"({"wait": 0})"
          "\n"
          R"({"expect": {"prop": "/Main Camera", "name": "local_rotation", "equals": [10, 90, 0], "tolerance": 0.01}})"),
      "");
  // From here each step is checked through the platform call that the app itself would use.
  EXPECT_EQ(Play(R"({"free_mb": 12})"), "");
  EXPECT_EQ(DiskSpace::FreeMegabytes(), 12);
  EXPECT_EQ(Play(R"({"network": "none"})"), "");
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
  EXPECT_EQ(Play(R"({"device": "landscape-left"})"), "");
  EXPECT_EQ(Input::deviceOrientation(), DeviceOrientation::LandscapeLeft);
  // Holds for the screen before anything is set. The two calls that follow change it, so that the
  // next condition fails on the one flag that was turned off.
  ExpectAllHold({R"({"screen": {"orientation": "auto-rotation", "autorotate": {"portrait": true}}})"});
  Screen::SetOrientation(ScreenOrientation::Portrait);
  Screen::SetAutorotateToLandscapeLeft(false);
  EXPECT_NE(Play(R"({"expect": {"screen": {"autorotate": {"landscape_left": true}}}})").find("landscape_left off"),
            std::string::npos);
  ExpectAllHold({R"({"screen": {"orientation": "portrait"}})"});
}

// Pacing on a wall clock of the test's own: the runner's sleeps are recorded, not slept.
TEST(RunnerPacingTest, MaxSpeedFollowsTheWallClockOnlyWhileRealWorkIsInFlight) {
  using Clock = Runner::WallClock;
  // The factor 0 keeps the default Pacing, which is the maximum speed; 2 plays twice as fast as
  // the wall clock.
  for (double factor : {0.0, 2.0}) {  // 0: max
    EventLog events;
    Runtime rt;
    Pacing pacing;
    if (factor > 0) pacing = Pacing{false, factor};
    Runner runner(rt, events, pacing);
    Clock::time_point now{};
    std::vector<double> sleeps;  // wall seconds slept to
    // This clock moves only when the runner sleeps, so the recorded times depend on the pacing
    // alone.
    runner.wallNow = [&] { return now; };
    runner.sleepUntil = [&](Clock::time_point t) {
      sleeps.push_back(std::chrono::duration<double>(t.time_since_epoch()).count());
      now = t;
    };
    // A wait for posted work runs to its deadline here and is recorded like a sleep. The copy is
    // taken after sleepUntil is set, since it would otherwise hold an earlier function.
    runner.waitForPost = runner.sleepUntil;  // nothing is posted here
    runner.RunFor(1);
    if (factor == 0) {
      EXPECT_TRUE(sleeps.empty()) << "nothing real in flight: as fast as it can";
      // Real work, such as a request on its way, needs real time to finish. While it is open each
      // of the 30 frames waits for the wall clock, and the last wait ends at 1 s.
      rt.BeginRealWork();
      runner.RunFor(1);
      ASSERT_EQ(sleeps.size(), 30u);
      EXPECT_NEAR(sleeps.back(), 1.0, 1e-6) << "one simulated second of real work is one real second";
      rt.EndRealWork();
      runner.RunFor(1);
      // The number stays at 30, so the runner stopped waiting as soon as the work had ended.
      EXPECT_EQ(sleeps.size(), 30u);
    } else {
      ASSERT_EQ(sleeps.size(), 30u);
      // At twice the speed a frame of 1/30 s takes 1/60 s of wall time, and 30 frames take 0.5 s.
      EXPECT_NEAR(sleeps[0], 1.0 / 60, 1e-6);
      EXPECT_NEAR(sleeps.back(), 0.5, 1e-6);
    }
  }
  // A speed of 0 would never advance, and a word that is no known speed is refused as well.
  EXPECT_THROW(ParseSpeed("0"), std::runtime_error);
  EXPECT_THROW(ParseSpeed("fast"), std::runtime_error);
  EXPECT_DOUBLE_EQ(ParseSpeed("1.5").factor, 1.5);
}

// Work completing wakes a paced frame at once, but frames never get more than one frame ahead
// of the wall clock, however often work completes: a 30-second limit stays 30 real seconds.
TEST(RunnerPacingTest, CompletionsWakeAFrameEarlyButNeverMoreThanOneFrameAhead) {
  using Clock = Runner::WallClock;
  EventLog events;
  Runtime rt;
  Runner runner(rt, events, Pacing{});
  Clock::time_point now{};
  int wakes = 0;
  runner.wallNow = [&] { return now; };
  runner.sleepUntil = [&](Clock::time_point t) { now = t; };
  // Returns at once without moving the clock, so only sleepUntil lets time pass. It shows how far
  // the runner holds back by itself.
  runner.waitForPost = [&](Clock::time_point) { ++wakes; };  // something is always posted at once
  rt.BeginRealWork();
  runner.RunFor(1);
  EXPECT_EQ(wakes, 30);
  // Thirty frames with one frame of lead allowed leave the clock at the end of frame 29, which is
  // 29/30 s.
  EXPECT_NEAR(std::chrono::duration<double>(now.time_since_epoch()).count(), 29.0 / 30, 1e-6);
  rt.EndRealWork();
  // A chain of operations of 1 ms each, every one started by the completion of the one before:
  // each costs its own millisecond, not the rest of a frame.
  rt.BeginRealWork();
  auto chainStart = now;
  // Ending and starting the work again in each round models a chain. The rounds add 30 ms
  // themselves, so the limit of 40 ms leaves little room for sleeps, where 30 full frames would
  // take a second.
  for (int i = 0; i < 30; ++i) {
    runner.Frame();
    now += std::chrono::milliseconds(1);
    rt.EndRealWork();
    rt.BeginRealWork();
  }
  EXPECT_LT(now - chainStart, std::chrono::milliseconds(40)) << "thirty 1 ms operations, not thirty frames";
  // A stalled one still keeps to the wall clock: a simulated second is a real second.
  chainStart = now;
  // Now the work stays open and nothing ends it, so the frames fall back to one per 1/30 s, again
  // with at most one of lead.
  runner.RunFor(1);
  EXPECT_NEAR(std::chrono::duration<double>(now - chainStart).count(), 29.0 / 30, 2e-3);
  rt.EndRealWork();
  // The real queue: a post from another thread ends the wait long before its deadline.
  std::thread poster([&] { rt.Post([] {}); });
  // The post may arrive before or during the wait, and either must give true. The 30 seconds are
  // only an upper limit, reached if the wake-up is lost.
  EXPECT_TRUE(rt.WaitForPost(Clock::now() + std::chrono::seconds(30)));
  // The thread uses rt, so it is joined before rt goes out of scope.
  poster.join();
}


}  // namespace
}  // namespace ward360::app
