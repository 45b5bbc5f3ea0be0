// The machine's network: reachability from its interfaces, and real echo probes on loopback
// that complete on the main thread.
#include "platform/network/system_network.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "platform/device.h"
#include "tests/platform/device/trace_log.h"

using namespace engine;
using device_test::TraceLog;

namespace {

// A TCP socket on a loopback address and port (0: a free one); listening (with this backlog)
// or only bound.
class LoopbackSocket {
 public:
  explicit LoopbackSocket(int backlog = -1, const char* address = "127.0.0.1", int port = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (backlog >= 0) ::listen(fd_, backlog);
  }
  ~LoopbackSocket() { ::close(fd_); }
  int port() const { return port_; }
  bool bound() const { return bound_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  bool bound_ = false;
};

// A connection that sits in a listener's accept queue.
class Client {
 public:
  explicit Client(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class SystemNetworkTest : public ::testing::Test {
 protected:
  SystemNetworkTest() { rt->SetTraceSink(&trace); }
  ~SystemNetworkTest() override { NetworkService::Install(nullptr); }

  void Install(ProbeMethod method, int port) {
    SystemNetworkOptions o;
    o.method = method;
    o.tcpPort = port;
    NetworkService::Install(MakeSystemNetwork(std::move(o)));
  }
  // Frames on the deterministic clock until cond holds; the wall-clock bound only keeps a
  // broken probe from hanging the test.
  bool StepUntil(const std::function<bool()>& cond) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      rt->Step();
    }
    return true;
  }

  TraceLog trace;
  std::unique_ptr<Runtime> rt = std::make_unique<Runtime>();  // on the heap: a test may end it first
};

TEST(ReachabilityTest, ComesFromInterfacesThatAreUpWithARoutableAddress) {
  using R = NetworkReachability;
  NetworkInterface lo{"lo", true, true, AF_INET, false};
  NetworkInterface eth{"eth0", true, false, AF_INET, false};
  NetworkInterface ethDown{"eth0", false, false, AF_INET, false};
  NetworkInterface ethLinkOnly{"eth0", true, false, 0, false};
  NetworkInterface ethLinkLocal{"eth0", true, false, AF_INET6, true};
  NetworkInterface wlan6{"wlan0", true, false, AF_INET6, false};
  NetworkInterface rmnet{"rmnet_data0", true, false, AF_INET, false};
  struct Case {
    const char* what;
    std::vector<NetworkInterface> list;
    R expected;
  } cases[] = {
      {"nothing", {}, R::NotReachable},
      {"loopback only", {lo}, R::NotReachable},
      {"an interface that is down", {lo, ethDown}, R::NotReachable},
      {"a link without an address", {ethLinkOnly}, R::NotReachable},
      {"a link-local address only", {ethLinkLocal}, R::NotReachable},
      {"an IPv4 address", {lo, eth}, R::ReachableViaLocalAreaNetwork},
      {"a global IPv6 address", {wlan6}, R::ReachableViaLocalAreaNetwork},
      {"mobile data only", {lo, rmnet}, R::ReachableViaCarrierDataNetwork},
      {"mobile data and a local network", {rmnet, eth}, R::ReachableViaLocalAreaNetwork},
  };
  for (auto& c : cases) EXPECT_EQ(ReachabilityFrom(c.list), c.expected) << c.what;

  bool sawLoopback = false;
  for (auto& i : ReadNetworkInterfaces()) sawLoopback |= i.loopback;
  EXPECT_TRUE(sawLoopback) << "this machine's interfaces include loopback";
}

TEST_F(SystemNetworkTest, ReachabilityIsReadAgainEachTime) {
  std::vector<NetworkInterface> now;
  SystemNetworkOptions o;
  o.interfaces = [&] { return now; };
  NetworkService::Install(MakeSystemNetwork(std::move(o)));
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
  now.push_back({"wlan0", true, false, AF_INET, false});
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
}

TEST_F(SystemNetworkTest, AProbeToAListeningLoopbackPortRepliesOnTheMainThread) {
  LoopbackSocket listener(16);
  // Auto takes ICMP where this machine allows ping sockets and TCP otherwise; both must answer.
  for (ProbeMethod method : {ProbeMethod::Tcp, ProbeMethod::Auto}) {
    trace.events.clear();
    Install(method, listener.port());
    auto ping = Ping::Start("127.0.0.1");
    EXPECT_EQ(ping->ip(), "127.0.0.1");
    EXPECT_FALSE(ping->isDone()) << "answers arrive between frames, never inside Start";
    EXPECT_EQ(rt->realWorkInFlight(), 1);
    ASSERT_TRUE(StepUntil([&] { return ping->isDone(); }));
    EXPECT_GE(ping->time(), 0);
    EXPECT_EQ(rt->realWorkInFlight(), 0);
    auto ev = trace.Of("request");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].Str("kind"), "probe");
    EXPECT_EQ(ev[0].Str("target"), "127.0.0.1");
    EXPECT_TRUE(ev[0].Bool("ok"));
    bool icmp = method == ProbeMethod::Auto && IcmpPingAllowed();
    EXPECT_NE(ev[0].Str("detail").find(icmp ? "ICMP echo" : "TCP port " + std::to_string(listener.port())),
              std::string::npos)
        << ev[0].Str("detail");
  }
}

TEST_F(SystemNetworkTest, AProbeFailsOnAClosedPortOrAForbiddenPingSocket) {
  LoopbackSocket closed;  // bound, never listening: the kernel refuses connections
  struct Case {
    ProbeMethod method;
    const char* address;
    const char* detail;
  } cases[] = {
      {ProbeMethod::Tcp, "127.0.0.1", "refused"},
      {ProbeMethod::Icmp, "127.0.0.1", IcmpPingAllowed() ? "" : "net.ipv4.ping_group_range"},
  };
  for (auto& c : cases) {
    if (!*c.detail) continue;  // ping sockets are allowed here: the ICMP echo replies instead
    trace.events.clear();
    Install(c.method, closed.port());
    auto ping = Ping::Start(c.address);
    ASSERT_TRUE(StepUntil([&] { return ping->isDone(); })) << c.address;
    EXPECT_EQ(ping->time(), -1);
    auto ev = trace.Of("request");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_FALSE(ev[0].Bool("ok"));
    EXPECT_NE(ev[0].Str("detail").find(c.detail), std::string::npos) << ev[0].Str("detail");
    EXPECT_EQ(rt->realWorkInFlight(), 0);
  }
}

TEST_F(SystemNetworkTest, AProbeThatIsNeverAnsweredStaysNotDoneUntilItIsDropped) {
  // A full accept queue makes the kernel drop new connection attempts without an answer.
  LoopbackSocket full(0);
  Client queued(full.port());
  ASSERT_TRUE(queued.connected());
  // The same port on another loopback address answers, as a control.
  LoopbackSocket open(16, "127.0.0.2", full.port());
  ASSERT_TRUE(open.bound());
  Install(ProbeMethod::Tcp, full.port());
  auto silent = Ping::Start("127.0.0.1");
  auto answered = Ping::Start("127.0.0.2");
  ASSERT_TRUE(StepUntil([&] { return answered->isDone(); }));
  rt->RunSeconds(40);
  EXPECT_FALSE(silent->isDone());
  EXPECT_EQ(silent->time(), -1);
  EXPECT_EQ(trace.Of("request").size(), 1u) << "only the answered probe reports";
  EXPECT_EQ(rt->realWorkInFlight(), 1) << "a waiting probe is real work: the runner follows the wall clock";

  silent.reset();
  EXPECT_TRUE(StepUntil([&] { return rt->realWorkInFlight() == 0; })) << "nobody watches it: it is given up";

  auto atShutdown = Ping::Start("127.0.0.1");
  NetworkService::Install(nullptr);
  EXPECT_EQ(rt->realWorkInFlight(), 0) << "the service ends its probes with it";
  rt->Step();
  EXPECT_FALSE(atShutdown->isDone());
}

// The runtime that started a probe ends before the probe: ending the service then gives the
// probe up without touching the freed runtime or the next one.
TEST_F(SystemNetworkTest, ARuntimeThatEndsBeforeItsProbeIsLeftAlone) {
  LoopbackSocket full(0);
  Client queued(full.port());
  ASSERT_TRUE(queued.connected());
  Install(ProbeMethod::Tcp, full.port());
  auto silent = Ping::Start("127.0.0.1");
  rt->RunFrames(3);
  rt.reset();
  rt = std::make_unique<Runtime>();
  NetworkService::Install(nullptr);
  rt->RunFrames(3);
  EXPECT_FALSE(silent->isDone());
  EXPECT_EQ(rt->realWorkInFlight(), 0);
}

}  // namespace
