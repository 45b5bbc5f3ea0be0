#pragma once
// The machine's network as a NetworkService: reachability from its interfaces, and a real echo
// probe. The probe is an ICMP echo on an unprivileged ping socket where the system allows one
// (net.ipv4.ping_group_range names a group of this process), otherwise a TCP connection attempt
// to a set port: the host's answer (accepted, or refused) is as good an echo as ICMP's.
//
// A probe runs on a thread of its own between Runtime::BeginRealWork and EndRealWork, and
// completes on the main thread through Runtime::Post, reporting the "request" trace event
// (kind "probe", target, ok, detail). A probe that gets no answer stays not done; it is given up
// when nobody holds its Ping any more or the service ends. Uninstall the service before the
// runtime it was used with ends (its threads post to that runtime).
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/network.h"

namespace engine {

// One address of one interface, as getifaddrs lists it.
struct NetworkInterface {
  std::string name;  // "eth0", "wlan0", "rmnet0"
  bool up = false;
  bool loopback = false;
  int family = 0;       // AF_INET or AF_INET6; 0: no address (a link only)
  bool linkLocal = false;  // 169.254/16 or fe80::/10: no route beyond the link
};

// Not reachable unless an interface that is up and not loopback has a routable address: through
// the carrier data network when only mobile data interfaces (rmnet, wwan, ccmni, pdp) have one,
// else through the local area network.
NetworkReachability ReachabilityFrom(const std::vector<NetworkInterface>& interfaces);
// The machine's interfaces now (empty when they cannot be read).
std::vector<NetworkInterface> ReadNetworkInterfaces();

enum class ProbeMethod {
  Auto,  // ICMP where ping sockets are allowed, TCP otherwise
  Icmp,  // fails when ping sockets are not allowed
  Tcp,
};

struct SystemNetworkOptions {
  ProbeMethod method = ProbeMethod::Auto;
  int tcpPort = 80;  // of the TCP probe
  // Defaults to ReadNetworkInterfaces; tests give a list of their own.
  std::function<std::vector<NetworkInterface>()> interfaces;
  // ICMP echo requests are sent again at this interval until one is answered.
  std::chrono::milliseconds icmpResend{1000};
};

std::unique_ptr<NetworkService> MakeSystemNetwork(SystemNetworkOptions options = {});

// Whether this process may open an unprivileged ICMP ping socket (IPv4).
bool IcmpPingAllowed();

}  // namespace engine
