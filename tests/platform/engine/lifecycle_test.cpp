/*
 * Pins down the order and the frame in which the engine calls a component's lifecycle methods.
 * Recorder writes a line for each call into the list behind g_log, with the frame number for
 * Start, Update and LateUpdate, and the tests compare that list after a few steps. Small
 * components such as Adder and ShowsDuringUpdate change the scene in the middle of a frame, to
 * show what still runs in that frame and what waits for the next.
 */
#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace engine;

namespace {

// Set by the fixture's SetUp, so it must not be used by components made outside a LifecycleTest.
std::vector<std::string>* g_log = nullptr;

// The tag tells several recorders on one object apart. It can only be changed once AddComponent
// has returned, so Awake and OnEnable on an active object are noted under the default "r".
class Recorder : public Component {
 public:
  std::string tag = "r";
  void Awake() override { g_log->push_back(tag + ".Awake"); }
  void OnEnable() override { g_log->push_back(tag + ".OnEnable"); }
  void Start() override { g_log->push_back(tag + ".Start@" + std::to_string(Time::frameCount())); }
  void Update() override { g_log->push_back(tag + ".Update@" + std::to_string(Time::frameCount())); }
  void LateUpdate() override { g_log->push_back(tag + ".LateUpdate@" + std::to_string(Time::frameCount())); }
  void OnDisable() override { g_log->push_back(tag + ".OnDisable"); }
  void OnDestroy() override { g_log->push_back(tag + ".OnDestroy"); }
  void OnApplicationQuit() override { g_log->push_back(tag + ".Quit"); }
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { g_log = &log; }
  // Declared before rt so that components noting calls while the runtime goes still have a list to
  // write to.
  std::vector<std::string> log;
  Runtime rt;
};

TEST_F(LifecycleTest, OrderOfCallsForAComponentOnAnActiveObject) {
  auto& scene = rt.CreateScene("S");
  auto& o = scene.CreateRoot("A");
  o.AddComponent<Recorder>();
  rt.Step();
  // OnDisable runs here and is not repeated when the object is destroyed later; the Step in
  // between adds no Update.
  o.SetActive(false);
  rt.Step();
  Destroy(o);
  rt.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start@1", "r.Update@1", "r.LateUpdate@1",
                                           "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(LifecycleTest, InactiveObjectIsAwokenWhenFirstShown) {
  auto& scene = rt.CreateScene("S");
  auto& parent = scene.CreateRoot("P");
  auto& child = parent.CreateChild("C");
  // Hidden before the component is added, so even Awake has to wait.
  parent.SetActive(false);
  child.AddComponent<Recorder>();
  rt.Step();
  EXPECT_TRUE(log.empty());
  // The child's own switch is still on; only its parent keeps it from being active in the
  // hierarchy.
  EXPECT_TRUE(child.activeSelf());
  EXPECT_FALSE(child.activeInHierarchy());
  parent.SetActive(true);
  // Both calls ran inside SetActive, before any further Step.
  EXPECT_EQ(log, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  rt.Step();  // shown during frame 1's gap: first runs in frame 2
  EXPECT_EQ(log[2], "r.Start@2");
}

// The frame calls a class's per-frame methods without the vtable: each kind of override must
// still reach the one the object's own class ends with.
class Inherits : public Recorder {};  // Recorder's calls, inherited
class Overrides : public Recorder {
 public:
  // Replaces Update only, so LateUpdate must still reach the one inherited from Recorder.
  void Update() override { g_log->push_back(tag + ".OwnUpdate"); }
};
class Hidden : public Component {
  void Update() override { g_log->push_back("h.Update"); }  // private: not visible from outside
  void LateUpdate() override { g_log->push_back("h.LateUpdate"); }
};

TEST_F(LifecycleTest, PerFrameCallsReachTheFinalOverride) {
  auto& scene = rt.CreateScene("S");
  auto& o = scene.CreateRoot("A");
  o.AddComponent<Inherits>().tag = "i";
  o.AddComponent<Overrides>().tag = "o";
  o.AddComponent<Hidden>();
  rt.Step();
  // Drops the calls of the first frame, Start among them, and leaves one plain frame to compare.
  log.clear();
  rt.Step();
  // The updates of all three come before the first LateUpdate, and each phase keeps the order in
  // which the components were added.
  EXPECT_EQ(log, (std::vector<std::string>{"i.Update@2", "o.OwnUpdate", "h.Update", "i.LateUpdate@2",
                                           "o.LateUpdate@2", "h.LateUpdate"}));
}

// Adds, in its first Update, one more of its own class and one of another.
class Adder : public Component {
 public:
  std::string tag = "a";
  void Update() override {
    g_log->push_back(tag + "@" + std::to_string(Time::frameCount()));
    // Without both tests the new Adder would add more in its turn, or this one would add again in
    // every frame.
    if (tag == "a" && Time::frameCount() == 1) {
      gameObject().AddComponent<Adder>().tag = "b";
      gameObject().AddComponent<Recorder>();
    }
  }
};

TEST_F(LifecycleTest, ComponentsAddedDuringUpdateAreUpdatedOnceFromTheNextFrameInOrder) {
  rt.CreateScene("S").CreateRoot("A").AddComponent<Adder>();
  rt.RunFrames(2);
  // In frame 1 the added Recorder gets as far as Start but not Update or LateUpdate; b first shows
  // up in frame 2, after a, which was there before it.
  EXPECT_EQ(log, (std::vector<std::string>{"a@1", "r.Awake", "r.OnEnable", "r.Start@1", "a@2", "b@2", "r.Update@2",
                                           "r.LateUpdate@2"}));
}

class ShowsDuringUpdate : public Component {
 public:
  GameObject* target = nullptr;
  void Update() override {
    // Acts once: after the first time the target is already active.
    if (target && !target->activeSelf()) target->SetActive(true);
  }
};

TEST_F(LifecycleTest, ComponentShownDuringAFrameStartsBeforeThatFrameEnds) {
  auto& scene = rt.CreateScene("S");
  // Made before the hidden object, so the showing happens early in the update phase, and the
  // target still gets no Update in that frame.
  auto& shower = scene.CreateRoot("Shower").AddComponent<ShowsDuringUpdate>();
  auto& hidden = scene.CreateRoot("Hidden");
  hidden.SetActive(false);
  hidden.AddComponent<Recorder>();
  shower.target = &hidden;
  rt.Step();
  // No frame ends showing a component that has not had its first run; its first Update is next.
  EXPECT_EQ(log, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start@1"}));
  rt.Step();
  EXPECT_EQ(log[3], "r.Update@2");
}

TEST_F(LifecycleTest, QuitReachesEveryActiveComponentOnce) {
  auto& scene = rt.CreateScene("S");
  scene.CreateRoot("A").AddComponent<Recorder>();
  rt.Step();
  // Leaves the list free of the first frame's calls, so the count below concerns the quit alone.
  log.clear();
  rt.Quit();
  rt.Step();
  // Counting over Quit() and two steps catches a second delivery, whichever of them it came from.
  rt.Step();  // a run after quit does nothing more
  EXPECT_EQ(std::count(log.begin(), log.end(), "r.Quit"), 1);
  EXPECT_TRUE(rt.hasQuit());
}

}  // namespace
