// The small effects scenes put on their objects: the pulsing group, the sound played whenever its
// object is shown, the draw orders and the animator parameters a scene event sets.
#include <map>

#include "platform/animator.h"
#include "platform/media.h"
#include "platform/tween.h"
#include "playback/AnimatorUtility.h"
#include "playback/LaunchAudioWheneverActive.h"
#include "playback/Pingponganim.h"
#include "tests/platform/widgets/widget_fixture.h"

using namespace engine;

namespace {

class SceneEffectsTest : public widgets_test::WidgetTest {
 protected:
  // A pulse repeats for ever and would never finish by itself, so whatever a test leaves running
  // is cancelled here.
  ~SceneEffectsTest() override { Tweens::CancelAll(); }

  // A group of four images at alpha 0, the pulse on the group, shown.
  Pingponganim& Group() {
    auto& g = MakeImage(canvas, "Group", {}, {100, 100});
    // The group is hidden while it is put together, so the pulse first runs with all four children
    // in place and at alpha 0.
    g.SetActive(false);
    for (int i = 0; i < 4; ++i) SetUiAlpha(MakeImage(g, "Icon" + std::to_string(i), {}, {10, 10}), 0);
    auto& p = g.AddComponent<Pingponganim>();
    g.SetActive(true);
    return p;
  }
  // Loads a scene text and runs its first frame.
  void Load(const std::string& text) {
    // The first step completes the load and the second runs the scene's first frame. A failed
    // assertion returns from this helper only, so the calling test would still go on to look up
    // its objects.
    auto h = rt.LoadScene({"Effects", "effects.scene.json", text, true});
    rt.Step();
    ASSERT_EQ(h.Status(), OperationStatus::Succeeded) << h.Error();
    rt.Step();
  }

  GameObject& canvas = MakeCanvas();
};

// The index is not checked; callers stay within the four children that Group makes.
GameObject& Child(GameObject& g, int i) { return *g.children()[i]; }

TEST_F(SceneEffectsTest, APulsingGroupStartsItsChildrenHalfASecondApartEachFadeTakingTwoSeconds) {
  auto& g = Group().gameObject();
  // The frame each child first moves, and when child 0 is back at 0.
  std::map<int, double> started;
  // -1 means not seen yet. Both times are taken once, at the first sample that meets the
  // condition.
  double top = -1, back = -1;
  const double t0 = rt.time();
  // Five seconds cover child 0's full cycle of 4 s and the last child's start at 1.5 s. Sampling
  // comes before the step, so the first sample sees the state at time 0.
  for (int f = 0; f < 5 * 30; ++f) {
    for (int i = 0; i < 4; ++i)
      if (!started.count(i) && GetUiAlpha(Child(g, i)) > 0) started[i] = rt.time() - t0;
    if (top < 0 && GetUiAlpha(Child(g, 0)) >= 0.99f) top = rt.time() - t0;
    // Child 0 also starts at alpha 0, so the return counts only after the top has been seen.
    if (top > 0 && back < 0 && GetUiAlpha(Child(g, 0)) <= 0.01f) back = rt.time() - t0;
    rt.Step();
  }
  const double frame = 1.0 / 30 + 1e-6;
  // A fade shows its first change one frame after its start. Child 2 is thus expected at 1.0 +
  // 0.033 s, give or take one frame.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(started[i], 0.5 * i + 1.0 / 30, frame) << "child " << i;
  EXPECT_NEAR(top, 2.0, frame);
  EXPECT_NEAR(back, 4.0, frame) << "and back, for ever";
}

TEST_F(SceneEffectsTest, DisablingAPulsingGroupStopsEveryFadeOfTheSceneWhereItIs) {
  auto& black = scene.CreateRoot("BlackSphere");
  black.AddComponent<Renderer>();
  SetMaterialAlpha(black, 1);
  auto& g = Group().gameObject();
  // The black fade starts 0.8 s into the pulse and is stopped 0.5 s later, about halfway. That is
  // 1.3 s into the pulse, so child 3, due at 1.5 s, is still waiting when the group is hidden.
  rt.RunSeconds(0.8);
  Tweens::MaterialAlpha(black, 0, 1);
  rt.RunSeconds(0.5);
  const float blackAt = GetMaterialAlpha(black), iconAt = GetUiAlpha(Child(g, 0));
  ASSERT_GT(blackAt, 0.4f);
  ASSERT_LT(blackAt, 0.6f);
  g.SetActive(false);
  g.SetActive(true);  // shown again, the pulse starts over; the sphere's fade stays stopped
  rt.Step();
  g.SetActive(false);
  // Two seconds are enough for the black fade to finish and for child 3 to start, had either
  // survived.
  rt.RunSeconds(2);
  EXPECT_FLOAT_EQ(GetMaterialAlpha(black), blackAt);
  // The tolerance allows for the single step the restarted pulse ran. A 2 s fade moves by about
  // 0.017 in one frame.
  EXPECT_NEAR(GetUiAlpha(Child(g, 0)), iconAt, 0.05f);
  EXPECT_FLOAT_EQ(GetUiAlpha(Child(g, 3)), 0) << "a child still waiting to start does not start while hidden";
}

TEST_F(SceneEffectsTest, ASoundObjectShownHiddenAndShownPlaysItsSoundTwiceFromTheStart) {
  AudioClip clip("ding.wav", 3);
  auto& o = scene.CreateRoot("Ding");
  o.SetActive(false);
  auto& a = o.AddComponent<AudioSource>();
  // The source must not start by itself, or the test could not tell that the other component plays
  // the sound.
  a.playOnAwake = false;
  a.SetClip(&clip);
  o.AddComponent<LaunchAudioWheneverActive>();
  o.SetActive(true);
  EXPECT_TRUE(a.isPlaying());
  rt.RunSeconds(1);
  EXPECT_NEAR(a.time(), 1, 0.05);
  o.SetActive(false);
  EXPECT_FALSE(a.isPlaying());
  o.SetActive(true);
  EXPECT_TRUE(a.isPlaying());
  // Without a restart the time would still be near the 1 s reached before hiding.
  EXPECT_LT(a.time(), 0.05f) << "from the start again";
  // The object is finally destroyed right after being shown again, which covers removal while its
  // sound has just been started.
  o.SetActive(false);
  o.SetActive(true);
  Destroy(o);
  rt.Step();
}

TEST_F(SceneEffectsTest, DrawOrdersAreSetFromTheSceneOrTheirDefaults) {
  // Each component appears with its defaults, and two also with a value from the scene. The last
  // object has no renderer to act on and must neither fail the load nor log anything.
  Load(R"({"objects": [
    {"name": "A", "components": [{"type": "Renderer"}, {"type": "Front_material_A"}]},
    {"name": "Custom", "components": [{"type": "Renderer"}, {"type": "Front_material_custom"}]},
    {"name": "Custom5000", "components": [{"type": "Renderer"}, {"type": "Front_material_custom", "fields": {"layernum": 5000}}]},
    {"name": "Mesh", "components": [{"type": "Renderer"}, {"type": "Front_mesh_order"}]},
    {"name": "Mesh7", "components": [{"type": "Renderer"}, {"type": "Front_mesh_order", "fields": {"orderNum": 7}}]},
    {"name": "NoRenderer", "components": [{"type": "Front_material_A"}, {"type": "Front_mesh_order"}]}]})");
  // Each row also checks what must stay untouched: the material components leave order 0 and layer
  // Default, and the mesh ones leave the queue at 2000.
  struct Case {
    const char* path;
    int queue, order;
    const char* layer;
  } cases[] = {{"/A", 3003, 0, "Default"},
               {"/Custom", 4000, 0, "Default"},
               {"/Custom5000", 5000, 0, "Default"},
               {"/Mesh", 2000, 1, "Background"},
               {"/Mesh7", 2000, 7, "Background"}};
  for (auto& c : cases) {
    auto* r = rt.FindPath(c.path)->GetComponent<Renderer>();
    EXPECT_EQ(r->renderQueue, c.queue) << c.path;
    EXPECT_EQ(r->sortingOrder, c.order) << c.path;
    EXPECT_EQ(r->sortingLayerName, c.layer) << c.path;
  }
  // The message operand is evaluated only when the expectation fails, so log[0] is never read from
  // an empty log.
  EXPECT_TRUE(log.empty()) << log[0];
}

TEST_F(SceneEffectsTest, AnimatorParametersAreSetByNameAndAWrongNameOrKindChangesNothing) {
  Load(R"({"objects": [
    {"name": "Door", "components": [{"type": "Animator", "fields": {"parameters": [
      {"name": "Speed", "type": "Float", "defaultFloat": 0.5},
      {"name": "Count", "type": "Int", "defaultInt": 2},
      {"name": "Open", "type": "Bool"},
      {"name": "Knock", "type": "Trigger"}]}}]},
    {"name": "Slider", "components": [{"type": "AnimatorUtility", "fields": {"m_animator": {"ref": "/Door"}, "m_parameterName": "Speed"}}]},
    {"name": "Wrong", "components": [{"type": "AnimatorUtility", "fields": {"m_animator": {"ref": "/Door"}, "m_parameterName": "Open"}}]},
    {"name": "Unset", "components": [{"type": "AnimatorUtility", "fields": {"m_parameterName": "Speed"}}]}]})");
  auto* door = rt.FindPath("/Door")->GetComponent<Animator>();
  EXPECT_FLOAT_EQ(door->GetFloat("Speed"), 0.5f) << "from its default";
  EXPECT_EQ(door->GetInteger("Count"), 2);
  // The utility finds the parameter by the name stored in its own fields, so the caller passes
  // just the value.
  rt.FindPath("/Slider")->GetComponent<AnimatorUtility>()->SetFloat(2.5f);
  EXPECT_FLOAT_EQ(door->GetFloat("Speed"), 2.5f);
  door->SetBool("Open", true);
  EXPECT_TRUE(door->GetBool("Open"));
  door->SetTrigger("Knock");
  EXPECT_TRUE(door->ConsumeTrigger("Knock"));
  EXPECT_FALSE(door->ConsumeTrigger("Knock")) << "a trigger is consumed once";
  // Valid calls log nothing. This matters for the cases below, where one entry is expected for
  // each bad call.
  EXPECT_TRUE(log.empty()) << log[0];

  // The three calls fail at different points: the parameter has another kind, the name is unknown,
  // or there is no animator to ask. Each has to report the problem through the log and return
  // normally.
  struct Case {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[&] { rt.FindPath("/Wrong")->GetComponent<AnimatorUtility>()->SetFloat(9); },
       "Animator /Door: SetFloat(\"Open\"): the parameter is a bool, not a float"},
      {[&] { door->SetInteger("Missing", 3); }, "Animator /Door: SetInteger(\"Missing\"): no such parameter"},
      {[&] { rt.FindPath("/Unset")->GetComponent<AnimatorUtility>()->SetFloat(9); },
       "AnimatorUtility /Unset: SetFloat: no animator is set"},
  };
  for (auto& c : cases) {
    // Clearing first ties the single entry to this call and not to the case before.
    log.clear();
    c.call();
    ASSERT_EQ(log.size(), 1u) << c.message;
    EXPECT_NE(log[0].find(c.message), std::string::npos) << log[0];
  }
  // Neither the parameter named in the wrong call nor the float set earlier has taken the value 9.
  EXPECT_TRUE(door->GetBool("Open")) << "unchanged";
  EXPECT_FLOAT_EQ(door->GetFloat("Speed"), 2.5f);

  try {
    // The two declarations differ in type and are still refused, so a name has to be unique across
    // all kinds. The index in the message points at the second one.
    rt.ParseScene({"Dup", "dup.scene.json", R"({"objects": [{"name": "D", "components": [{"type": "Animator",
      "fields": {"parameters": [{"name": "A"}, {"name": "A", "type": "Bool"}]}}]}]})",
                   false});
    ADD_FAILURE() << "a parameter declared twice was accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("parameters[1].name: \"A\" is declared twice"), std::string::npos) << e.what();
  }
}

}  // namespace
