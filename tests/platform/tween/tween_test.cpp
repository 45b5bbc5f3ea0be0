// Tweens on the deterministic 30 fps clock: when they end, what they leave, what stops them.
#include "platform/tween.h"

#include "tests/platform/widgets/widget_fixture.h"

using namespace engine;
using widgets_test::TraceLine;
using widgets_test::WidgetTest;

namespace {

// Runs a function in its Update or LateUpdate of a given frame.
class AtFrame : public Component {
 public:
  // Compared for equality with the frame counter, so fn runs in that one frame and not again
  // later. Without an fn nothing happens.
  int64_t frame = 0;
  bool late = false;
  std::function<void()> fn;
  void Update() override {
    if (!late && Time::frameCount() == frame && fn) fn();
  }
  void LateUpdate() override {
    if (late && Time::frameCount() == frame && fn) fn();
  }
};

class TweenTest : public WidgetTest {
 protected:
  // The capacity is shared by all tweens of the process and one test lowers it to 2, so it is put
  // back after each test.
  ~TweenTest() override { Tweens::SetCapacity(800); }
  // These members are initialised in the order they stand: the panel needs the canvas to exist.
  GameObject& canvas = MakeCanvas();
  GameObject& panel = MakeImage(canvas, "Panel", {}, {100, 100});
  // The lambda is called on the spot, to add the Renderer that material tweens need before the
  // reference is bound.
  GameObject& sphere = [this]() -> GameObject& {
    auto& s = scene.CreateRoot("Sphere");
    s.AddComponent<Renderer>();
    return s;
  }();
  std::vector<std::string> done;
  // Returns the options with a callback that records the name and the frame of completion, such as
  // "fade@30". The name is captured by copy because the callback runs long after this call; a
  // callback already in o is replaced.
  TweenOptions Note(std::string what, TweenOptions o = {}) {
    o.onComplete = [this, what] { done.push_back(what + "@" + std::to_string(Time::frameCount())); };
    return o;
  }
};

TEST_F(TweenTest, DurationZeroSetsTheValueInTheCall) {
  // One frame first, so the callbacks record frame 1 and show that they ran inside the calls, with
  // no further step.
  rt.Step();
  EXPECT_FALSE(Tweens::UiAlpha(panel, 0, 0, Note("ui")).active());
  Tweens::MaterialAlpha(sphere, 0.3f, 0, Note("material"));
  Tweens::Move(panel, {-250, 10}, 0, Note("move"));
  Tweens::Scale(panel, {2, 2, 1}, 0, Note("scale"));
  EXPECT_FLOAT_EQ(GetUiAlpha(panel), 0);
  EXPECT_FLOAT_EQ(GetMaterialAlpha(sphere), 0.3f);
  EXPECT_EQ(panel.transform().anchoredPosition, (Vector2{-250, 10}));
  EXPECT_EQ(panel.transform().localScale, (Vector3{2, 2, 1}));
  EXPECT_EQ(done, (std::vector<std::string>{"ui@1", "material@1", "move@1", "scale@1"}));
  EXPECT_EQ(Tweens::runningCount(), 0);
  // Alpha changes leave a trace line with two decimals; the move and the scale leave none.
  EXPECT_EQ(trace.lines, (std::vector<TraceLine>{{"alpha", "/Canvas/Panel", "0.00"}, {"alpha", "/Sphere", "0.30"}}));
}

TEST_F(TweenTest, EndsOnTheExactFrameOfItsDuration) {
  struct Case {
    float duration;
    int64_t endFrame;
  };
  // At 30 frames a second, 0.5 s is 15 frames. 0.2 and 1/30 have no exact binary form, so these
  // rows would show a rounding error that moves the end by a frame.
  const Case cases[] = {{1, 30}, {0.5f, 15}, {0.2f, 6}, {1.0f / 30, 1}, {3, 90}};
  for (auto& c : cases) {
    SetUiAlpha(panel, 0);
    done.clear();
    // The cases share one runtime whose frame counter runs on, so the expected end is counted from
    // here.
    int64_t start = rt.frameCount();
    Tweens::UiAlpha(panel, 1, c.duration, Note("fade"));
    // Stops one frame short of the end. For the duration of 1/30 s that is no frame at all, and
    // the checks then see the state right after the call.
    rt.RunFrames(static_cast<int>(c.endFrame) - 1);
    EXPECT_TRUE(done.empty()) << c.duration;
    EXPECT_LT(GetUiAlpha(panel), 1) << c.duration;
    rt.Step();
    EXPECT_EQ(done, (std::vector<std::string>{"fade@" + std::to_string(start + c.endFrame)})) << c.duration;
    // Compared exactly: the last frame must set the target itself, not a sum that comes close to
    // it.
    EXPECT_EQ(GetUiAlpha(panel), 1) << c.duration;
  }
}

TEST_F(TweenTest, StartedDuringAFrameItAdvancesFromTheNext) {
  auto& at = panel.AddComponent<AtFrame>();
  at.frame = 5;
  // Started in frame 5, it first advances in frame 6. By frame 20 it has 15 steps and x is 150;
  // the 30th step falls in frame 35. The tween started from LateUpdate keeps the same count.
  at.fn = [this] { Tweens::Move(panel, {300, 0}, 1, Note("move")); };
  auto& late = sphere.AddComponent<AtFrame>();
  late.frame = 5;
  late.late = true;
  late.fn = [this] { Tweens::MaterialAlpha(sphere, 0, 1, Note("material")); };
  rt.RunFrames(20);
  EXPECT_NEAR(panel.transform().anchoredPosition.x, 150, 1e-3);  // 15 of 30 frames
  rt.RunFrames(15);
  EXPECT_EQ(done, (std::vector<std::string>{"move@35", "material@35"}));
}

TEST_F(TweenTest, FinishedAlphaTweensReportTheirValue) {
  Tweens::UiAlpha(panel, 0.4f, 0.5f);
  Tweens::MaterialAlpha(sphere, 0, 0.5f);
  Tweens::Move(panel, {1, 1}, 0.5f);
  // 0.5 s is 15 frames, so this stops one before the end.
  rt.RunFrames(14);
  EXPECT_TRUE(trace.lines.empty());  // nothing while running
  rt.Step();
  EXPECT_EQ(trace.lines, (std::vector<TraceLine>{{"alpha", "/Canvas/Panel", "0.40"}, {"alpha", "/Sphere", "0.00"}}));
}

TEST_F(TweenTest, PingPongGoesBackAndForthBetweenStartAndTarget) {
  SetUiAlpha(panel, 0.2f);
  Tweens::UiAlpha(panel, 1, 1, Note("endless", TweenOptions::PingPong()));
  // Frames are counted from the start. From 0.2 to 1 the halfway value is 0.6, at frame 15 going
  // up and at 45 going down; a round trip takes 60 frames, so frame 300 ends the fifth one at 0.2.
  const std::pair<int, float> expected[] = {{15, 0.6f}, {30, 1}, {45, 0.6f}, {60, 0.2f}, {75, 0.6f}, {300, 0.2f}};
  int at = 0;
  for (auto [frame, alpha] : expected) {
    rt.RunFrames(frame - at);
    at = frame;
    EXPECT_NEAR(GetUiAlpha(panel), alpha, 1e-4) << "frame " << frame;
  }
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(Tweens::runningCount(), 1);

  // A counted ping-pong ends back at the start value.
  Tweens::CancelAll();
  // The 2 counts single legs: 15 frames out and 15 back. Started at frame 300, it completes at
  // 330.
  Tweens::Scale(panel, {3, 3, 3}, 0.5f, Note("twice", TweenOptions::PingPong(2)));
  rt.RunFrames(30);
  EXPECT_EQ(panel.transform().localScale, (Vector3{1, 1, 1}));
  EXPECT_EQ(done, (std::vector<std::string>{"twice@330"}));
}

TEST_F(TweenTest, RestartLoopsJumpBackToTheStart) {
  TweenOptions o;
  // Two runs of 30 frames. Frame 45 is 15 frames into the second run, so x is 50 again; the end
  // leaves the target value 100, where a ping-pong of two would leave the start value.
  o.loops = 2;
  Tweens::Move(panel, {100, 0}, 1, Note("restart", o));
  rt.RunFrames(45);
  EXPECT_NEAR(panel.transform().anchoredPosition.x, 50, 1e-3);
  rt.RunFrames(15);
  EXPECT_FLOAT_EQ(panel.transform().anchoredPosition.x, 100);
  EXPECT_EQ(done, (std::vector<std::string>{"restart@60"}));
}

TEST_F(TweenTest, EaseInOutKeepsTheEndsAndBendsTheMiddle) {
  TweenOptions o;
  // Quadratic: halfway through the time the progress is 0.5 * 0.5 = 0.25, so x is 25 instead of
  // 50.
  o.ease = Ease::InQuad;
  Tweens::Move(panel, {100, 0}, 1, o);
  rt.RunFrames(15);
  EXPECT_NEAR(panel.transform().anchoredPosition.x, 25, 1e-3);
  rt.RunFrames(15);
  EXPECT_FLOAT_EQ(panel.transform().anchoredPosition.x, 100);
}

TEST_F(TweenTest, CancelAllStopsEveryTweenWhereItIs) {
  Tweens::UiAlpha(panel, 0, 1, Note("ui"));
  Tweens::MaterialAlpha(sphere, 0, 1, Note("material"));
  Tweens::Scale(panel, {0, 0, 0}, 1, Note("scale", TweenOptions::PingPong()));
  rt.RunFrames(15);
  // The count includes the endless ping-pong. Cancelling freezes the values at the halfway point
  // and runs no callback and no trace, which the 30 further frames confirm.
  EXPECT_EQ(Tweens::CancelAll(), 3);
  rt.RunFrames(30);
  EXPECT_NEAR(GetUiAlpha(panel), 0.5f, 1e-4);
  EXPECT_NEAR(GetMaterialAlpha(sphere), 0.5f, 1e-4);
  EXPECT_NEAR(panel.transform().localScale.x, 0.5f, 1e-4);
  EXPECT_TRUE(done.empty());
  EXPECT_TRUE(trace.lines.empty());
  EXPECT_EQ(Tweens::runningCount(), 0);
}

TEST_F(TweenTest, KillByTargetStopsOnlyThatObjectsTweens) {
  Tweens::UiAlpha(panel, 0, 1, Note("panel"));
  Tweens::Move(panel, {10, 10}, 1, Note("move"));
  Tweens::MaterialAlpha(sphere, 0, 1, Note("sphere"));
  rt.RunFrames(10);
  // Both tweens of the panel stop without completing, so "panel" and "move" are missing from done
  // below. The sphere's tween runs on to frame 30.
  EXPECT_EQ(Tweens::Kill(panel), 2);
  auto h = Tweens::UiAlpha(panel, 1, 1, Note("again"));
  EXPECT_TRUE(h.active());
  h.Kill(true);  // completes: final value, callback, trace
  EXPECT_FALSE(h.active());
  EXPECT_EQ(GetUiAlpha(panel), 1);
  rt.RunFrames(20);
  EXPECT_EQ(done, (std::vector<std::string>{"again@10", "sphere@30"}));
}

TEST_F(TweenTest, ACompletionMayStartTheNextTween) {
  Tweens::UiAlpha(panel, 0, 1, Note("out"));
  TweenOptions chain;
  // The move and the fade both end in frame 30. The tween started from this callback first
  // advances in frame 31, so its 30 frames end at 60.
  chain.onComplete = [this] { Tweens::UiAlpha(panel, 1, 1, Note("in")); };
  Tweens::Move(panel, {5, 5}, 1, chain);
  rt.RunFrames(60);
  EXPECT_EQ(done, (std::vector<std::string>{"out@30", "in@60"}));
}

TEST_F(TweenTest, ATweenWhoseTargetGoesAwayEndsQuietly) {
  // Each removal happens 10 frames into a 1 s fade and an endless ping-pong of the card.
  struct Case {
    const char* name;
    std::function<void(GameObject& card)> remove;
    int stillRunning;  // the scale tween outlives a removed canvas group
  };
  // Schedules fn ten frames from now through a component on host. The removals that leave the card
  // itself in place or replace the scene use the canvas as host.
  auto at = [](GameObject& host, bool late, std::function<void()> fn) {
    auto& a = host.AddComponent<AtFrame>();
    a.frame = Time::frameCount() + 10;
    a.late = late;
    a.fn = std::move(fn);
  };
  const Case cases[] = {
      {"destroyed in Update", [&](GameObject& o) { at(o, false, [&o] { Destroy(o); }); }, 0},
      {"destroyed late in a frame, freed before the next", [&](GameObject& o) { at(o, true, [&o] { Destroy(o); }); },
       0},
      {"its canvas group destroyed",
       [&](GameObject& o) { at(canvas, true, [&o] { Destroy(*o.GetComponent<CanvasGroup>()); }); }, 1},
      {"its scene replaced",
       [&](GameObject&) {
         at(canvas, false, [this] { rt.LoadScene({"Next", "next.scene.json", R"({"objects": []})"}); });
       },
       0},
  };
  for (auto& c : cases) {
    auto& card = canvas.CreateChild("Card");
    card.AddComponent<CanvasGroup>();
    card.AddComponent<Image>();
    // Scheduled before the tweens start, so both run for some frames before the removal.
    c.remove(card);
    auto fade = Tweens::UiAlpha(card, 0, 1, Note("fade"));
    Tweens::Scale(card, {0, 0, 0}, 1, Note("scale", TweenOptions::PingPong()));
    // Longer than the 30 frames of the fade: a fade that survived the removal would have completed
    // and shown up in done.
    rt.RunFrames(40);
    EXPECT_TRUE(done.empty()) << c.name;
    EXPECT_FALSE(fade.active()) << c.name;
    EXPECT_EQ(Tweens::runningCount(), c.stillRunning) << c.name;
    // The canvas was part of the replaced scene, so the clean-up below must not touch it.
    if (rt.activeScene()->name() == "Next") break;  // the last case: the fixture's scene is gone
    Tweens::CancelAll();
    // The canvas is used again by the next case, so the components that fired are taken off it;
    // the step lets the removal take effect.
    for (auto* comp : canvas.GetComponents<AtFrame>()) Destroy(*comp);
    rt.Step();
  }
  EXPECT_TRUE(trace.lines.empty());
}

TEST_F(TweenTest, CapacityGrowsWithALogLine) {
  Tweens::SetCapacity(2);
  // The third tween exceeds the capacity of 2, which doubles to 4 with one log line. 0.1 s is 3
  // frames, and all three tweens complete, so none is dropped when the limit is passed.
  for (int i = 0; i < 3; ++i) Tweens::Move(canvas.CreateChild("M" + std::to_string(i)), {9, 9}, 0.1f, Note("m"));
  EXPECT_EQ(Tweens::capacity(), 4);
  EXPECT_EQ(log, (std::vector<std::string>{"tweens: more than 2 running at once; capacity raised to 4"}));
  rt.RunFrames(3);
  EXPECT_EQ(done.size(), 3u);
}

TEST_F(TweenTest, AnObjectWithoutTheValueStartsNothing) {
  // Has neither an image nor a canvas group to fade, and the panel below has no renderer. Both
  // calls return an inactive handle, and the callback does not run, even after the full duration.
  auto& bare = canvas.CreateChild("Bare");
  EXPECT_FALSE(Tweens::UiAlpha(bare, 0, 1, Note("ui")).active());
  EXPECT_FALSE(Tweens::MaterialAlpha(panel, 0, 1, Note("material")).active());
  rt.RunFrames(40);
  EXPECT_TRUE(done.empty());
}

}  // namespace
