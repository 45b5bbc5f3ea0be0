/*
 * Drives pings and reachability through a headless network whose replies fall due on the runtime's
 * clock, not on a real connection. A test tells net how to answer, starts a Ping, then runs frames
 * until the answer is due. The outcome is read from the Ping and from the "request" events that
 * TraceLog kept.
 */
#include <gtest/gtest.h>

#include "platform/device.h"
#include "tests/platform/device/trace_log.h"

using namespace engine;
using device_test::TraceLog;

namespace {

class NetworkTest : public ::testing::Test {
 protected:
  // trace is declared before rt, so it is destroyed after it and the sink pointer outlives the
  // runtime.
  NetworkTest() { rt.SetTraceSink(&trace); }
  TraceLog trace;
  Runtime rt;
  HeadlessNetwork& net = InstallHeadlessNetwork();
};

TEST_F(NetworkTest, AProbeRepliesAfterItsSecondsOnTheClock) {
  net.SetPingReply(2.0, 35);
  auto ping = Ping::Start("127.0.0.1");
  EXPECT_EQ(ping->ip(), "127.0.0.1");
  EXPECT_FALSE(ping->isDone());
  EXPECT_EQ(ping->time(), -1);
  // At 30 frames a second 1.95 s is 58.5 frames, run as 59; the 0.02 s below adds the one that
  // reaches 2.0 s, frame 60.
  rt.RunSeconds(1.95);
  EXPECT_FALSE(ping->isDone());
  rt.RunSeconds(0.02);
  EXPECT_TRUE(ping->isDone());
  EXPECT_EQ(ping->time(), 35);
  auto ev = trace.Of("request");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].Str("kind"), "probe");
  EXPECT_EQ(ev[0].Str("target"), "127.0.0.1");
  EXPECT_TRUE(ev[0].Bool("ok"));
  EXPECT_EQ(ev[0].Str("detail"), "35 ms");
  EXPECT_EQ(ev[0].frame, 60);
}

TEST_F(NetworkTest, AProbeCanFailOrNeverComplete) {
  // A ping keeps the answer set when it started, so the later change to net leaves this one
  // failing at 0.5 s.
  net.SetPingFailure(0.5);
  auto failing = Ping::Start("10.0.0.1");
  net.SetPingNeverCompletes();
  auto silent = Ping::Start("10.0.0.2");
  rt.RunSeconds(40);
  EXPECT_TRUE(failing->isDone());
  // A pending ping reads -1 too; isDone() is what tells a failure from a wait.
  EXPECT_EQ(failing->time(), -1);
  EXPECT_FALSE(silent->isDone());
  auto ev = trace.Of("request");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_FALSE(ev[0].Bool("ok"));
  EXPECT_EQ(net.pingAddresses(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
}

TEST_F(NetworkTest, ReachabilityIsSetAndNamedAsScriptsNameIt) {
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  struct Case {
    const char* word;
    NetworkReachability r;
  } cases[] = {{"none", NetworkReachability::NotReachable},
               {"carrier", NetworkReachability::ReachableViaCarrierDataNetwork},
               {"lan", NetworkReachability::ReachableViaLocalAreaNetwork}};
  for (auto& c : cases) {
    auto r = ParseNetworkReachability(c.word);
    ASSERT_TRUE(r);
    net.SetReachability(*r);
    EXPECT_EQ(Application::internetReachability(), c.r);
    EXPECT_EQ(NetworkReachabilityName(c.r), c.word);
  }
  EXPECT_FALSE(ParseNetworkReachability("wifi"));
}

}  // namespace
