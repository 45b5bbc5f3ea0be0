// Destruction, lifecycle errors and misuse: what the frame does when components go away, throw,
// or are used wrongly.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/asset_delivery.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/local_store.h"
#include "platform/remote_config.h"
#include "platform/xr.h"

using namespace engine;

namespace {

// Components reach the running test's list through this global; SetUp points it at the fixture's
// own vector before any component exists.
std::vector<std::string>* g_calls = nullptr;

class Noted : public Component {
 public:
  std::string tag = "n";
  bool throwInStart = false;
  void Start() override {
    // Noted before the throw, so a Start that fails still counts as called.
    g_calls->push_back(tag + ".Start");
    if (throwInStart) throw std::runtime_error("no texts");
  }
  void OnDisable() override { g_calls->push_back(tag + ".OnDisable"); }
  void OnDestroy() override { g_calls->push_back(tag + ".OnDestroy"); }
};

class Kills : public Component {
 public:
  GameObject* victim = nullptr;  // destroyed from this one's OnDestroy
  // Asks for a destruction while the engine is already carrying some out, the case in which an
  // object could be handled twice or missed.
  void OnDestroy() override {
    if (victim) Destroy(*victim);
  }
};

class DestructionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = &calls;
    // Keeps error messages only. The text is copied, since a string_view does not own what it
    // shows.
    rt.SetLogOutput([this](std::string_view m, bool error) {
      if (error) errors.emplace_back(m);
    });
  }
  size_t Count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
  // Declared before rt, so the lists still exist while the runtime is destroyed and components
  // note their last calls.
  std::vector<std::string> calls, errors;
  Runtime rt;
  Scene& scene = rt.CreateScene("S");
};

// Each order of Destroy() calls on a parent and its child, and one from an OnDestroy below.
TEST_F(DestructionTest, ASubtreeIsDestroyedOnceWhateverTheOrder) {
  enum Order { ParentFirst, ChildFirst, ChildFromParentsOnDestroy };
  for (Order order : {ParentFirst, ChildFirst, ChildFromParentsOnDestroy}) {
    calls.clear();
    auto& parent = scene.CreateRoot("P");
    auto& child = parent.CreateChild("C");
    parent.AddComponent<Noted>().tag = "p";
    child.AddComponent<Noted>().tag = "c";
    rt.Step();
    // Destroy takes effect at the end of the frame, so both references are still good for the
    // second call, whichever comes first.
    if (order == ParentFirst) Destroy(parent), Destroy(child);
    if (order == ChildFirst) Destroy(child), Destroy(parent);
    // The child is named as a victim while it is already going down with its parent, so it is
    // asked for twice.
    if (order == ChildFromParentsOnDestroy) parent.AddComponent<Kills>().victim = &child, Destroy(parent);
    rt.Step();
    EXPECT_EQ(Count("p.OnDestroy"), 1u) << order;
    EXPECT_EQ(Count("c.OnDestroy"), 1u) << order;
    EXPECT_EQ(Count("c.OnDisable"), 1u) << order;
    // Also leaves the scene empty for the next order in the loop.
    EXPECT_TRUE(scene.roots().empty()) << order;
  }
}

TEST_F(DestructionTest, AComponentDestroyedInTheFrameOfASceneLoadStillHearsDisableAndDestroy) {
  scene.CreateRoot("A").AddComponent<Noted>();
  rt.Step();
  // Destroyed by request and, before that request is carried out, caught up in the change of
  // scene: the two ways out must add up to one OnDisable and one OnDestroy.
  Destroy(*scene.roots()[0]->GetComponent<Noted>());
  rt.LoadScene({"Next", "next.json", R"({"objects": []})"});
  rt.Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"n.Start", "n.OnDisable", "n.OnDestroy"}));
}

TEST_F(DestructionTest, AnExceptionFromALifecycleCallIsLoggedWithThePathAndTheOthersGoOn) {
  auto& a = scene.CreateRoot("A").AddComponent<Noted>();
  a.tag = "a";
  // Set in time, because Start waits for the first Step and does not run inside AddComponent.
  a.throwInStart = true;
  scene.CreateRoot("B").CreateChild("Panel").AddComponent<Noted>().tag = "b";
  rt.Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"a.Start", "b.Start"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("/A"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("exception in Start: no texts"), std::string::npos) << errors[0];
  // A second frame would show a retry, if the failed Start had left the component marked as not
  // started.
  rt.Step();
  EXPECT_EQ(Count("a.Start"), 1u) << "a component that threw in Start is not started again";
}

// A scene field holding a plain pointer, read as the holder goes.
class LinkReader : public Component {
 public:
  GameObject* link = nullptr;
  void OnDisable() override { g_calls->push_back("OnDisable sees " + Seen()); }
  void OnDestroy() override { g_calls->push_back("OnDestroy sees " + Seen()); }
  // Reads through the pointer, so a link left uncleared would touch an object already freed.
  std::string Seen() const { return link ? link->name() : "missing"; }
  // A plain pointer cannot be tracked by itself; binding it as a field is what lets the engine
  // find and clear it.
  static void Bind(ClassBuilder<LinkReader>& c) { c.Field("link", &LinkReader::link); }
};
// The name has to be free, since the registry stops the program when two classes share one.
ENGINE_REGISTER_COMPONENT(LinkReader, "DestructionLinkReader")

class KillsComponent : public Component {
 public:
  // Aims at a single component where Kills takes a whole object; the two go through the queue
  // differently and the test below needs both.
  Component* victim = nullptr;
  void OnDestroy() override {
    if (victim) Destroy(*victim);
  }
};

// The holder goes in the pass after its link's target, destroyed from an OnDestroy of the pass
// that frees the target: its link is cleared all the same.
TEST_F(DestructionTest, ALinkIsClearedForAHolderDestroyedDuringThePassThatFreesItsTarget) {
  enum How { TheComponent, ItsObject };
  for (How how : {TheComponent, ItsObject}) {
    calls.clear();
    auto& target = scene.CreateRoot("Target");
    auto& holder = scene.CreateRoot("Holder");
    auto& reader = holder.AddComponent<LinkReader>();
    reader.link = &target;
    auto& killer = scene.CreateRoot("Killer");
    if (how == TheComponent)
      killer.AddComponent<KillsComponent>().victim = &reader;
    else
      killer.AddComponent<Kills>().victim = &holder;
    rt.Step();
    // The killer's OnDestroy runs in the same pass that frees the target, so the holder or its
    // reader is queued while that pass is under way.
    Destroy(killer);
    Destroy(target);
    rt.Step();
    // Both calls come after the target is gone, yet within the same Step, and both must already
    // see a null link.
    EXPECT_EQ(calls, (std::vector<std::string>{"OnDisable sees missing", "OnDestroy sees missing"})) << how;
  }
}

class Nested : public Component {
 public:
  int childSteps = 0;
  bool parentResumed = false;
  // Never finishes by itself, so Parent can get past its co_await only if something wrongly
  // resumes it.
  Routine Child() {
    for (;;) {
      co_await WaitNextFrame();
      ++childSteps;
    }
  }
  Routine Parent() {
    co_await Child();
    parentResumed = true;
  }
  Routine Throws() {
    co_await WaitNextFrame();
    throw std::runtime_error("bad step");
  }
};

TEST_F(DestructionTest, AChildRoutineStopsWithItsParent) {
  auto& n = scene.CreateRoot("N").AddComponent<Nested>();
  auto parent = n.StartCoroutine(n.Parent());
  rt.RunFrames(2);
  EXPECT_EQ(n.childSteps, 2);
  // Only the parent's handle is stopped; the child it was waiting for has no handle here and must
  // stop along with it.
  n.StopCoroutine(parent);
  rt.RunFrames(3);
  EXPECT_FALSE(parent.IsRunning());
  EXPECT_EQ(n.childSteps, 2);
  EXPECT_FALSE(n.parentResumed);
}

TEST_F(DestructionTest, AnExceptionFromARoutineEndsItAndIsLogged) {
  auto& n = scene.CreateRoot("N").AddComponent<Nested>();
  auto h = n.StartCoroutine(n.Throws());
  // The throw comes when the routine resumes in the first frame; the second frame shows that it is
  // not resumed or logged again.
  rt.RunFrames(2);
  EXPECT_FALSE(h.IsRunning());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("/N"), std::string::npos);
  EXPECT_NE(errors[0].find("bad step"), std::string::npos);
}

class Dup : public Component {
 public:
  // Nothing to bind: the class exists only to claim a name that is taken.
  static void Bind(ClassBuilder<Dup>&) {}
};

// These stop the program, whatever NDEBUG says; each message says what to do.
TEST(MisuseCheckTest, StopsTheProgramWithHowToFixTheCall) {
  // This style runs the test binary afresh for each death test, so the child process does not
  // inherit state or threads from this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Registry::Get().Declare<Dup>("Text"), "two component classes registered under the name \"Text\"");
  // The comma operator keeps the first temporary alive until the whole expression ends, so two
  // runtimes exist at once. The inner parentheses keep the macro from reading that comma as an
  // argument separator.
  EXPECT_DEATH((Runtime(), Runtime()), "one engine::Runtime at a time");
  EXPECT_DEATH(Runtime::Current(), "no engine::Runtime exists: create one first");
  EXPECT_DEATH(
      {
        auto op = OperationHandle<int>::Create();
        op.state()->Succeed(1);
        op.state()->Succeed(2);
      },
      "an operation completes once");
  EXPECT_DEATH(
      {
        Runtime rt;
        auto& a = rt.CreateScene("S").CreateRoot("A");
        a.SetParent(&a.CreateChild("B"));
      },
      "SetParent would make a cycle");
}

// One rule for every service slot: a service with a headless stand-in serves without being
// installed, one without stops with the call to make (the death tests start a fresh process).
TEST(MisuseCheckTest, AServiceWithoutAStandInStopsWhenUsedBeforeItIsInstalled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The message is matched as a regular expression, so its parentheses are escaped.
  EXPECT_DEATH(LocalStore::Get(), "no service installed: call engine::LocalStore::Install\\(\\) first");
  EXPECT_DEATH(RemoteConfig::Get(), "no service installed: call engine::RemoteConfig::Install\\(\\) first");
  EXPECT_DEATH(AssetDelivery::Get(), "no service installed: call engine::AssetDelivery::Install\\(\\) first");
  // Reaching std::exit(0) is the proof: had any of the three Get() calls stopped the program, the
  // exit code would differ.
  EXPECT_EXIT(
      {
        Runtime rt;
        (void)DeviceService::Get();
        (void)NetworkService::Get();
        (void)XRService::Get();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
