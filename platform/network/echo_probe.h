#pragma once
// One echo probe, run to its end on the calling thread: ICMP echo on a ping socket, or a TCP
// connection attempt. Used by the system network's probe threads.
#include <atomic>
#include <chrono>
#include <string>

#include "platform/network/system_network.h"

namespace engine::net {

struct ProbeOutcome {
  enum class Kind { Reply, Failure, GivenUp } kind = Kind::GivenUp;
  int milliseconds = -1;  // round trip of a reply
  std::string detail;     // "3 ms (ICMP echo)", or why it failed
};

// Blocks until an answer comes, the probe fails, or it is given up: cancelled is set and
// cancelFd (an eventfd, or -1) becomes readable.
ProbeOutcome RunEchoProbe(const std::string& address, ProbeMethod method, int tcpPort,
                          std::chrono::milliseconds icmpResend, const std::atomic<bool>& cancelled, int cancelFd);

}  // namespace engine::net
