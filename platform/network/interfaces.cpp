// Reachability from the machine's interfaces.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <string_view>

#include "platform/network/system_network.h"

namespace engine {

namespace {

// Names the Linux and Android modem drivers give mobile data links.
bool IsCarrierLink(std::string_view name) {
  constexpr std::array<std::string_view, 4> kPrefixes{"rmnet", "wwan", "ccmni", "pdp"};
  // Compares only the start, so "rmnet0" matches "rmnet". A name shorter than the prefix yields a
  // shorter piece and does not match.
  for (auto p : kPrefixes)
    if (name.substr(0, p.size()) == p) return true;
  return false;
}

bool IsLinkLocal(const sockaddr* a) {
  if (a->sa_family == AF_INET) {
    uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr);
    return (ip & 0xffff0000u) == 0xa9fe0000u;  // 169.254.0.0/16
  }
  if (a->sa_family == AF_INET6) {
    auto& b = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr.s6_addr;
    // The prefix is ten bits long, so only the top two bits of the second byte count: fe80 to febf
    // match, fec0 does not.
    return b[0] == 0xfe && (b[1] & 0xc0) == 0x80;  // fe80::/10
  }
  return false;
}

}  // namespace

NetworkReachability ReachabilityFrom(const std::vector<NetworkInterface>& interfaces) {
  // Any usable link without a carrier name counts as local, and local wins when both kinds are
  // present.
  bool lan = false, carrier = false;
  for (auto& i : interfaces) {
    if (!i.up || i.loopback || i.linkLocal || (i.family != AF_INET && i.family != AF_INET6)) continue;
    (IsCarrierLink(i.name) ? carrier : lan) = true;
  }
  if (lan) return NetworkReachability::ReachableViaLocalAreaNetwork;
  if (carrier) return NetworkReachability::ReachableViaCarrierDataNetwork;
  return NetworkReachability::NotReachable;
}

std::vector<NetworkInterface> ReadNetworkInterfaces() {
  std::vector<NetworkInterface> out;
  ifaddrs* list = nullptr;
  // On failure the list is empty, which ReachabilityFrom reads as not reachable.
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    NetworkInterface i;
    i.name = a->ifa_name ? a->ifa_name : "";
    i.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
    i.loopback = a->ifa_flags & IFF_LOOPBACK;
    // ifa_addr can be null, and some entries describe only the link. Those keep family 0 and are
    // passed over by ReachabilityFrom.
    if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6)) {
      i.family = a->ifa_addr->sa_family;
      i.linkLocal = IsLinkLocal(a->ifa_addr);
    }
    out.push_back(std::move(i));
  }
  freeifaddrs(list);
  return out;
}

}  // namespace engine
