/*
 * Resolves an address and times one answer from it, blocking the calling thread. RunEchoProbe
 * takes the first address found and hands it to Icmp, or to Tcp when that method is asked for or
 * Auto gets no ping socket. Both sleep in Wait, which wakes for the socket, a deadline or the
 * cancel signal, and both report through Reply, Failure or GivenUp. The cancel flag must be set
 * before cancelFd is signalled, because Wait decides by the flag alone.
 */
#include "platform/network/echo_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace engine::net {

namespace {

using SteadyClock = std::chrono::steady_clock;
// Between checks of the cancel flag when no eventfd could be made.
constexpr int kPollSliceMs = 200;

// Owns one descriptor, so each return path of a probe closes its socket. Copying is deleted
// because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

ProbeOutcome Failure(std::string why) { return {ProbeOutcome::Kind::Failure, -1, std::move(why)}; }
ProbeOutcome GivenUp() { return {ProbeOutcome::Kind::GivenUp, -1, {}}; }
ProbeOutcome Reply(SteadyClock::time_point sent, const std::string& how) {
  // Whole milliseconds, rounded down: an answer after 3.9 ms counts as 3, and one under a
  // millisecond as 0.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - sent).count();
  return {ProbeOutcome::Kind::Reply, static_cast<int>(ms), std::to_string(ms) + " ms (" + how + ")"};
}

// Waits for fd (events) or the cancel signal, at most timeoutMs (-1: no limit). Returns the
// revents of fd (POLLNVAL when it cannot wait at all), 0 on a timeout, -1 when cancelled.
int Wait(int fd, short events, int timeoutMs, const std::atomic<bool>& cancelled, int cancelFd) {
  auto end = timeoutMs < 0 ? SteadyClock::time_point::max()
                           : SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  while (!cancelled) {
    // With an eventfd, poll can sleep without limit because cancelling wakes it. Without one, it
    // wakes every 200 ms to look at the flag.
    int slice = cancelFd >= 0 ? -1 : kPollSliceMs;
    if (timeoutMs >= 0) {
      // Computed anew in each round, so signals and slices do not lengthen the total wait. With
      // 450 ms and no eventfd the slices are about 200, 200 and 50.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count();
      if (left <= 0) return 0;
      slice = slice < 0 ? static_cast<int>(left) : std::min<int>(slice, static_cast<int>(left));
    }
    pollfd p[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    // The second entry is passed only when there is a cancelFd.
    int n = ::poll(p, cancelFd >= 0 ? 2 : 1, slice);
    if (n < 0 && errno != EINTR) return POLLNVAL;
    // If only cancelFd woke the poll, or a signal did, the loop goes round and tests the flag
    // again.
    if (n > 0 && p[0].revents) return p[0].revents;
  }
  return -1;
}

std::string Where(const std::string& address, int port) {
  return address + (port > 0 ? " port " + std::to_string(port) : "");
}

ProbeOutcome Tcp(const sockaddr_storage& target, socklen_t len, const std::string& address, int port,
                 const std::atomic<bool>& cancelled, int cancelFd) {
  // The resolved address carries no port, so a copy gets it, in network byte order. IPv4 and IPv6
  // keep the port in different structures.
  sockaddr_storage to = target;
  if (to.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in&>(to).sin_port = htons(static_cast<uint16_t>(port));
  else
    reinterpret_cast<sockaddr_in6&>(to).sin6_port = htons(static_cast<uint16_t>(port));
  // Non-blocking, so that connect returns at once and the waiting happens in Wait, where it can be
  // cancelled.
  Fd fd(::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Failure(std::string("cannot open a TCP socket: ") + std::strerror(errno));
  std::string how = "TCP port " + std::to_string(port);
  auto sent = SteadyClock::now();
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), len) == 0) return Reply(sent, how);
  if (errno != EINPROGRESS)
    return Failure(std::string(std::strerror(errno)) + ": " + Where(address, port) + " (TCP probe)");
  // The kernel gives up by itself after its SYN retries (about two minutes): then it fails.
  int r = Wait(fd.get(), POLLOUT, -1, cancelled, cancelFd);
  if (r < 0) return GivenUp();
  if (r & POLLNVAL) return Failure(std::string("cannot wait for the connection: ") + std::strerror(errno));
  int err = 0;
  socklen_t errLen = sizeof err;
  // A writable socket tells only that the attempt is over. SO_ERROR holds its outcome: 0 for a
  // connection, otherwise an errno value.
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &errLen) != 0) err = errno;
  if (err == 0) return Reply(sent, how);
  return Failure(std::string(std::strerror(err)) + ": " + Where(address, port) + " (TCP probe)");
}

ProbeOutcome Icmp(int sock, const sockaddr_storage& target, socklen_t len, const std::string& address,
                  std::chrono::milliseconds resend, const std::atomic<bool>& cancelled, int cancelFd) {
  // Takes ownership of the caller's socket.
  Fd fd(sock);
  const bool v6 = target.ss_family == AF_INET6;
  // Send times by sequence number, so an answer to an earlier echo is timed from that echo and not
  // from the latest one.
  std::map<uint16_t, SteadyClock::time_point> sent;
  uint16_t seq = 0;
  auto nextSend = SteadyClock::now();
  while (true) {
    auto now = SteadyClock::now();
    if (now >= nextSend) {
      // The kernel fills in the identifier and checksum of a ping socket's echoes.
      unsigned char packet[8 + 16] = {};
      packet[0] = v6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
      // The sequence number goes in high byte first: 258 becomes 1 and 2. The receiving side below
      // puts it together the same way.
      packet[6] = static_cast<unsigned char>(seq >> 8);
      packet[7] = static_cast<unsigned char>(seq & 0xff);
      std::memcpy(packet + 8, "ward360 probe...", 16);
      // A full send queue or a signal does not end the probe; the next interval simply sends
      // another echo.
      if (::sendto(fd.get(), packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&target), len) < 0 &&
          errno != EAGAIN && errno != EINTR)
        return Failure(std::string(std::strerror(errno)) + ": " + address + " (ICMP echo)");
      sent[seq++] = now;
      if (sent.size() > 64) sent.erase(sent.begin());  // a reply that late no longer counts
      nextSend = now + resend;
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextSend - SteadyClock::now()).count();
    // At least 1, because a negative value would mean no limit to Wait and the resend would never
    // come.
    int r = Wait(fd.get(), POLLIN, static_cast<int>(std::max<int64_t>(wait, 1)), cancelled, cancelFd);
    if (r < 0) return GivenUp();
    if (r == 0) continue;  // time to send again
    if (r & POLLNVAL) return Failure(std::string("cannot wait for the echo: ") + std::strerror(errno));
    unsigned char reply[512];
    ssize_t n;
    // Empties the queue before waiting again. Packets that are too short, of another type or with
    // an unknown sequence number are skipped.
    while ((n = ::recv(fd.get(), reply, sizeof reply, 0)) >= 0) {
      // A ping socket delivers the ICMP header first, without an IP header, so the type is byte 0
      // and the sequence number is in bytes 6 and 7.
      if (n < 8 || reply[0] != (v6 ? ICMP6_ECHO_REPLY : ICMP_ECHOREPLY)) continue;
      uint16_t got = static_cast<uint16_t>((reply[6] << 8) | reply[7]);
      if (auto it = sent.find(got); it != sent.end()) return Reply(it->second, "ICMP echo");
    }
    // An error the network sent back (unreachable, say) ends the probe; an empty queue does not.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      return Failure(std::string(std::strerror(errno)) + ": " + address + " (ICMP echo)");
  }
}

}  // namespace

ProbeOutcome RunEchoProbe(const std::string& address, ProbeMethod method, int tcpPort,
                          std::chrono::milliseconds icmpResend, const std::atomic<bool>& cancelled, int cancelFd) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo would list the same address once per type. The choice does
  // not bind the probe to TCP.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = ::getaddrinfo(address.c_str(), nullptr, &hints, &found); rc != 0 || !found)
    return Failure("cannot resolve \"" + address + "\": " + (rc ? ::gai_strerror(rc) : "no address"));
  sockaddr_storage target{};
  socklen_t len = static_cast<socklen_t>(found->ai_addrlen);
  std::memcpy(&target, found->ai_addr, found->ai_addrlen);
  ::freeaddrinfo(found);
  // The lookup cannot be interrupted, so a cancel during it is noticed only here.
  if (cancelled) return GivenUp();

  if (method != ProbeMethod::Tcp) {
    int proto = target.ss_family == AF_INET6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
    int sock = ::socket(target.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, proto);
    if (sock >= 0) return Icmp(sock, target, len, address, icmpResend, cancelled, cancelFd);
    // Only Icmp fails here; Auto falls through to TCP.
    if (method == ProbeMethod::Icmp)
      return Failure(std::string("ICMP ping sockets are not allowed here (see net.ipv4.ping_group_range): ") +
                     std::strerror(errno));
  }
  // Checked before the cast to 16 bits in Tcp, which would turn 70000 into 4464. It also applies
  // when Auto falls back.
  if (tcpPort <= 0 || tcpPort > 65535) return Failure("no TCP port is set for the probe");
  return Tcp(target, len, address, tcpPort, cancelled, cancelFd);
}

}  // namespace engine::net
