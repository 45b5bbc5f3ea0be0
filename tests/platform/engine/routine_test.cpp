/*
 * Drives coroutines on a component through a Runtime that the tests step by hand, and checks when
 * they resume and when their frames are freed. Host's routines append a label and usually the
 * frame count to one shared log, so an expected string fixes both the order and the frame of a
 * resume. Starting a routine runs it up to its first wait; after that it moves on only as the
 * runtime is stepped. Tests about stopping count live frames through a Tracker, because a stopped
 * routine leaves no log line.
 */
#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace engine;

namespace {

struct Tracker {
  int alive = 0;
};

// A local whose destructor proves the coroutine frame was freed.
struct FrameGuard {
  // Not owned: the Tracker must outlive each coroutine frame that holds a guard, since the
  // destructor writes through this pointer.
  Tracker* t;
  explicit FrameGuard(Tracker* tr) : t(tr) { ++t->alive; }
  ~FrameGuard() { --t->alive; }
};

class Host : public Component {
 public:
  std::vector<std::string> log;
  bool flag = false;
  OperationHandle<int> op;

  Routine Seconds(double s) {
    log.push_back("begin@" + std::to_string(Time::frameCount()));
    co_await WaitSeconds(s);
    log.push_back("end@" + std::to_string(Time::frameCount()));
  }
  Routine Frames(int n) {
    for (int i = 0; i < n; ++i) co_await WaitNextFrame();
    log.push_back("frames@" + std::to_string(Time::frameCount()));
  }
  Routine Until() {
    co_await WaitUntil([this] { return flag; });
    log.push_back("until@" + std::to_string(Time::frameCount()));
  }
  Routine Operation() {
    // The handle must be assigned before this routine starts, because its first step already waits
    // on it.
    co_await op;
    log.push_back("op=" + std::to_string(op.Result()) + "@" + std::to_string(Time::frameCount()));
  }
  Routine Child() {
    co_await WaitSeconds(1);
    log.push_back("child@" + std::to_string(Time::frameCount()));
  }
  Routine Parent() {
    co_await Child();
    log.push_back("parent@" + std::to_string(Time::frameCount()));
  }
  Routine WaitsFor(RoutineHandle h) {
    co_await h;
    log.push_back("joined@" + std::to_string(Time::frameCount()));
  }
  Routine Guarded(Tracker* t) {
    // Lives in the coroutine frame across the wait, so its destructor runs only when the frame is
    // destroyed. No test runs for 100 seconds, so that must come from a stop.
    FrameGuard g(t);
    co_await WaitSeconds(100);
    log.push_back("never");
  }
  Routine StopsItself() {
    log.push_back("a");
    // Called from inside the running routine: the body still goes on to the next co_await, and is
    // ended there instead of resuming.
    StopAllCoroutines();
    co_await WaitNextFrame();
    log.push_back("after stop");
  }
};

class RoutineTest : public ::testing::Test {
 protected:
  Runtime rt;
  Scene& scene = rt.CreateScene("S");
  GameObject& obj = scene.CreateRoot("Host");
  Host& host = obj.AddComponent<Host>();
};

TEST_F(RoutineTest, FirstStepRunsInsideStartAndEachWaitResumesOnTime) {
  rt.Step();  // frame 1, t = 1/30
  auto h = host.StartCoroutine(host.Seconds(1.0));
  EXPECT_EQ(host.log, std::vector<std::string>{"begin@1"});
  EXPECT_TRUE(h.IsRunning());
  rt.RunFrames(30);
  EXPECT_EQ(host.log.back(), "end@31");  // 1 s after frame 1 on the 30 fps clock
  EXPECT_FALSE(h.IsRunning());

  host.log.clear();
  (void)host.StartCoroutine(host.Frames(3));
  (void)host.StartCoroutine(host.Until());
  rt.RunFrames(5);
  host.flag = true;
  rt.Step();
  // Frames(3) started at frame 31 and ends at 34. The flag is set after frame 36, so Until sees it
  // in frame 37.
  EXPECT_EQ(host.log, (std::vector<std::string>{"frames@34", "until@37"}));
}

TEST_F(RoutineTest, WaitsForAnOperationAndForAnotherRoutine) {
  host.op = OperationHandle<int>::Create();
  (void)host.StartCoroutine(host.Operation());
  rt.RunFrames(3);
  EXPECT_TRUE(host.log.empty());
  // The captured copy shares its state with host.op, so completing it wakes the routine in the
  // very next step, frame 4.
  rt.Post([op = host.op] { op.state()->Succeed(7); });
  rt.Step();
  EXPECT_EQ(host.log, std::vector<std::string>{"op=7@4"});

  host.log.clear();
  (void)host.StartCoroutine(host.Parent());
  auto child = host.StartCoroutine(host.Child());
  (void)host.StartCoroutine(host.WaitsFor(child));
  rt.RunSeconds(2);
  // Both children start at frame 4 and wait 30 frames. Each waiter resumes in the same frame as
  // the child it waits for, straight after it.
  EXPECT_EQ(host.log, (std::vector<std::string>{"child@34", "parent@34", "child@34", "joined@34"}));
}

TEST_F(RoutineTest, StoppingFreesTheFrameMidWait) {
  Tracker t;
  auto a = host.StartCoroutine(host.Guarded(&t));
  (void)host.StartCoroutine(host.Guarded(&t));
  (void)host.StartCoroutine(host.Guarded(&t));
  EXPECT_EQ(t.alive, 3);
  host.StopCoroutine(a);
  EXPECT_EQ(t.alive, 2);
  EXPECT_FALSE(a.IsRunning());
  host.StopAllCoroutines();
  EXPECT_EQ(t.alive, 0);
  rt.RunFrames(2);
  EXPECT_TRUE(host.log.empty());
}

TEST_F(RoutineTest, HidingOrDestroyingTheObjectEndsItsRoutines) {
  Tracker t;
  auto a = host.StartCoroutine(host.Guarded(&t));
  obj.SetActive(false);
  EXPECT_EQ(t.alive, 0);
  EXPECT_FALSE(a.IsRunning());
  obj.SetActive(true);  // not resumed by showing again
  EXPECT_FALSE(a.IsRunning());

  (void)host.StartCoroutine(host.Guarded(&t));
  // Destruction is checked only after a step; obj and host must not be used from then on.
  Destroy(obj);
  rt.Step();
  EXPECT_EQ(t.alive, 0);
}

TEST_F(RoutineTest, ARoutineThatStopsItselfEndsAtItsNextWait) {
  auto h = host.StartCoroutine(host.StopsItself());
  EXPECT_FALSE(h.IsRunning());
  rt.RunFrames(2);
  EXPECT_EQ(host.log, std::vector<std::string>{"a"});
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectIsRefusedWithALogLine) {
  std::vector<std::string> errors;
  rt.SetLogOutput([&](std::string_view m, bool) { errors.emplace_back(m); });
  obj.SetActive(false);
  Tracker t;
  auto h = host.StartCoroutine(host.Guarded(&t));
  EXPECT_FALSE(h);
  EXPECT_EQ(t.alive, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'Host' is inactive"), std::string::npos);
}

}  // namespace
