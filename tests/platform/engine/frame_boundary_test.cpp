// What may not happen in the frame that asked for it: each case breaks if its rule is broken.
#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace engine;

namespace {

class Probe : public Component {
 public:
  int64_t startedIn = -1, updatedIn = -1, resumedIn = -1, calledIn = -1;
  void Start() override { startedIn = Time::frameCount(); }
  void Update() override {
    if (updatedIn < 0) updatedIn = Time::frameCount();
  }
  void Called() { calledIn = Time::frameCount(); }
  Routine Wait(double seconds) {
    co_await WaitSeconds(seconds);
    resumedIn = Time::frameCount();
  }
  static void Bind(ClassBuilder<Probe>& c) { c.Operation("Called", &Probe::Called); }
};
ENGINE_REGISTER_COMPONENT(Probe, "FrameProbe")

// Does the asking in the update phase of frame 2.
class Asker : public Component {
 public:
  std::function<void()> ask;
  void Update() override {
    if (Time::frameCount() == 2 && ask) ask();
  }
};

TEST(FrameBoundaryTest, NothingRunsInTheFrameThatAskedForIt) {
  struct Case {
    const char* rule;
    std::function<void(Probe&)> ask;
    std::function<int64_t(const Probe&)> ranIn;
    int64_t expected;
  };
  const Case cases[] = {
      {"a component enabled in frame 2 gets its first Update in frame 3", [](Probe& p) { p.SetEnabled(true); },
       [](const Probe& p) { return p.updatedIn; }, 3},
      {"... and starts at the end of frame 2, not in its start phase", [](Probe& p) { p.SetEnabled(true); },
       [](const Probe& p) { return p.startedIn; }, 2},
      {"WaitSeconds(0) begun in frame 2 resumes in frame 3", [](Probe& p) { (void)p.StartCoroutine(p.Wait(0)); },
       [](const Probe& p) { return p.resumedIn; }, 3},
      {"WaitSeconds(1 / 30) begun in frame 2 resumes in frame 3",
       [](Probe& p) { (void)p.StartCoroutine(p.Wait(1.0 / 30)); }, [](const Probe& p) { return p.resumedIn; }, 3},
      {"Invoke with no delay in frame 2 runs in frame 3", [](Probe& p) { p.Invoke("Called", 0); },
       [](const Probe& p) { return p.calledIn; }, 3},
  };
  for (auto& c : cases) {
    Runtime rt;
    auto& scene = rt.CreateScene("S");
    // The asker comes first, so the probe's turn in each phase is still ahead when it asks.
    auto& asker = scene.CreateRoot("A").AddComponent<Asker>();
    auto& probe = scene.CreateRoot("P").AddComponent<Probe>();
    probe.SetEnabled(&c != &cases[0] && &c != &cases[1]);
    asker.ask = [&] { c.ask(probe); };
    rt.RunFrames(5);
    EXPECT_EQ(c.ranIn(probe), c.expected) << c.rule;
  }
}

}  // namespace
