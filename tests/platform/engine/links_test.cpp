// Links between objects and subscriptions for a component's lifetime: nothing reaches a
// destroyed object.
#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace engine;

namespace {

class Target : public Component {
 public:
  int hits = 0;
  std::vector<std::string> aims;  // what each call by name was given
  void Hit() { ++hits; }
  void Aim(GameObject* o) { aims.push_back(o ? o->name() : "missing"); }
  void AimAt(Target* t) { aims.push_back(t ? t->gameObject().name() : "missing"); }
  static void Bind(ClassBuilder<Target>& c) {
    c.Operation("Hit", &Target::Hit).Operation("Aim", &Target::Aim).Operation("AimAt", &Target::AimAt);
  }
};
ENGINE_REGISTER_COMPONENT(Target, "LinksTarget")

class Linker : public Component {
 public:
  Ref<GameObject> object;
  Ref<Target> target;
  GameObject* rawObject = nullptr;
  Target* rawTarget = nullptr;
  std::vector<Target*> rawTargets;
  SceneEvent<> fired;
  SceneEvent<> aimed;
  static void Bind(ClassBuilder<Linker>& c) {
    c.Field("object", &Linker::object).Field("target", &Linker::target);
    c.Field("rawObject", &Linker::rawObject).Field("rawTarget", &Linker::rawTarget);
    c.Field("rawTargets", &Linker::rawTargets).Field("fired", &Linker::fired).Field("aimed", &Linker::aimed);
  }
};
ENGINE_REGISTER_COMPONENT(Linker, "LinksLinker")

const char* kScene = R"({"scene": "L", "objects": [
  {"name": "Src", "components": [{"type": "LinksLinker", "fields": {
     "object": {"ref": "/Dst"}, "target": {"ref": "/Dst"},
     "rawObject": {"ref": "/Dst"}, "rawTarget": {"ref": "/Dst"}, "rawTargets": [{"ref": "/Dst"}, {"ref": "/Keep"}],
     "fired": [{"target": "/Dst", "component": "LinksTarget", "op": "Hit"}],
     "aimed": [{"target": "/Keep", "component": "LinksTarget", "op": "Aim", "arg": {"ref": "/Dst"}},
               {"target": "/Keep", "component": "LinksTarget", "op": "AimAt", "arg": {"ref": "/Dst"}}]}}]},
  {"name": "Dst", "components": [{"type": "LinksTarget"}]},
  {"name": "Keep", "components": [{"type": "LinksTarget"}]}]})";

class LinksTest : public ::testing::Test {
 protected:
  Runtime rt;
  Linker& Load() {
    rt.LoadScene({"L", "l.json", kScene});
    rt.Step();
    return *rt.FindPath("/Src")->GetComponent<Linker>();
  }
};

TEST_F(LinksTest, LinksToADestroyedObjectReadAsMissing) {
  Linker& l = Load();
  Target* keep = rt.FindPath("/Keep")->GetComponent<Target>();
  ASSERT_TRUE(l.object && l.target && l.rawObject && l.rawTarget);
  l.fired.Invoke();
  EXPECT_EQ(l.target->hits, 1);
  Destroy(*rt.FindPath("/Dst"));
  EXPECT_TRUE(l.object) << "links hold until the end of the frame";
  rt.Step();
  EXPECT_EQ(l.object, nullptr);
  EXPECT_EQ(l.target, nullptr);
  EXPECT_TRUE(l.target.expired());
  // Plain pointer fields that a scene set are cleared with their target; arrays keep their places.
  EXPECT_EQ(l.rawObject, nullptr);
  EXPECT_EQ(l.rawTarget, nullptr);
  EXPECT_EQ(l.rawTargets, (std::vector<Target*>{nullptr, keep}));
  l.fired.Invoke();  // a binding to a freed component does nothing
  EXPECT_DEATH(l.target->Hit(), "a Ref to a missing object was dereferenced");
}

// A binding's constant argument is a link too: once its object is destroyed the operation is
// given null, which operations read as missing.
TEST_F(LinksTest, ABindingsObjectArgumentReadsAsMissingOnceDestroyed) {
  Linker& l = Load();
  Target& keep = *rt.FindPath("/Keep")->GetComponent<Target>();
  l.aimed.Invoke();
  Destroy(*rt.FindPath("/Dst"));
  l.aimed.Invoke();  // links hold until the end of the frame
  rt.Step();
  l.aimed.Invoke();
  EXPECT_EQ(keep.aims, (std::vector<std::string>{"Dst", "Dst", "Dst", "Dst", "missing", "missing"}));
}

TEST_F(LinksTest, SubscriptionsEndWithTheirComponent) {
  Linker& l = Load();
  Target& t = *rt.FindPath("/Keep")->GetComponent<Target>();
  auto op = OperationHandle<int>::Create();
  int completions = 0, events = 0, forever = 0;
  op.OnCompleted(t, [&](const OperationHandle<int>&) { ++completions; });
  l.fired.AddListener(t, [&] { ++events; });
  l.fired.AddListener([&] { ++forever; });
  Lifetime life = t.lifetime();
  l.fired.Invoke();
  EXPECT_EQ(events, 1);
  Destroy(t);
  rt.Step();
  op.state()->Succeed(1);
  l.fired.Invoke();
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(forever, 2);
  EXPECT_EQ(l.fired.listenerCount(), 1u);
  // Subscribing for an owner already gone does nothing.
  auto done = OperationHandle<int>::Create();
  done.state()->Succeed(2);
  EXPECT_TRUE(life.expired());
  done.OnCompleted(life, [&](const OperationHandle<int>&) { ++completions; });
  EXPECT_EQ(completions, 0);
}

}  // namespace
