/*
 * Checks calls made by operation name: delayed, repeated, cancelled and immediate. Ticker
 * registers its operations in Bind, Invoke and CallByName look them up there, and Tick notes the
 * frame it ran in. Delays are therefore checked as frame numbers, at 30 frames a second.
 */
#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace engine;

namespace {

class Ticker : public Component {
 public:
  std::vector<int64_t> calls;
  int level = 0;
  static inline int ticks = 0;  // across instances, for one that is gone
  void Tick() {
    calls.push_back(Time::frameCount());
    ++ticks;
  }
  void SetLevel(int l) { level = l; }
  // SetLevel takes an argument, which makes it the operation that a plain Invoke has to refuse.
  static void Bind(ClassBuilder<Ticker>& c) { c.Operation("Tick", &Ticker::Tick).Operation("SetLevel", &Ticker::SetLevel); }
};
ENGINE_REGISTER_COMPONENT(Ticker, "Ticker")

class DelayedCallTest : public ::testing::Test {
 protected:
  Runtime rt;
  Scene& scene = rt.CreateScene("S");
  GameObject& obj = scene.CreateRoot("T");
  Ticker& t = obj.AddComponent<Ticker>();
};

TEST_F(DelayedCallTest, RunsOnceAfterTheDelayEvenWhenHidden) {
  t.Invoke("Tick", 4.0f);
  EXPECT_TRUE(t.IsInvoking("Tick"));
  rt.Step();
  obj.SetActive(false);  // components that care test their own state
  rt.RunSeconds(5);
  // Asked before the first frame, so 4 s falls on frame 120, and hiding the object in between does
  // not drop the call.
  EXPECT_EQ(t.calls, std::vector<int64_t>{120});
  EXPECT_FALSE(t.IsInvoking("Tick"));
}

TEST_F(DelayedCallTest, RepeatsAndCancels) {
  t.InvokeRepeating("Tick", 1.0f, 0.5f);
  rt.RunSeconds(2.01);
  // The first call comes at 1 s, frame 30, then one every 15 frames; 2.01 s is just enough to
  // include frame 60.
  EXPECT_EQ(t.calls, (std::vector<int64_t>{30, 45, 60}));
  t.CancelInvoke("Tick");
  rt.RunSeconds(2);
  EXPECT_EQ(t.calls.size(), 3u);
}

TEST_F(DelayedCallTest, EndsWithItsComponent) {
  // The counter is static and keeps what earlier tests in the same process added.
  Ticker::ticks = 0;
  t.Invoke("Tick", 1.0f);
  t.InvokeRepeating("Tick", 0.1f, 0.1f);
  rt.Step();
  // Only frame 1 has run, and the repeating call is first due at 0.1 s, frame 3, so neither call
  // has had its turn yet.
  Destroy(t);
  rt.RunSeconds(2);  // a use after free if still queued
  EXPECT_EQ(Ticker::ticks, 0);
}

TEST_F(DelayedCallTest, UnknownOrMistypedNamesAreErrorsNamingClassAndOperation) {
  try {
    // The name is checked when Invoke is called, not when the delay is over.
    t.Invoke("Tock", 1.0f);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Invoke: class Ticker has no operation \"Tock\" registered");
  }
  EXPECT_THROW(t.Invoke("SetLevel", 1.0f), Error);  // needs an argument
  EXPECT_THROW(CallByName(t, "Nope"), Error);
  CallByName(t, "SetLevel", Arg(3));
  EXPECT_EQ(t.level, 3);
  EXPECT_THROW(CallByName(t, "SetLevel", Arg(std::string("x"))), Error);
}

}  // namespace
