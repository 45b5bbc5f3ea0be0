/*
 * Runs each probe on its own thread and brings its answer back to the main thread. StartPing
 * creates a ProbeState shared by the thread, the returned Ping and the job list. The thread does
 * not write the result fields; it posts a completion that does, so the Ping reads them without a
 * lock. Dropping the Ping or destroying the service cancels the probe, and threads are joined at a
 * later StartPing or in the destructor.
 */
#include "platform/network/system_network.h"

#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <thread>

#include "platform/engine/registry.h"
#include "platform/engine/runtime.h"
#include "platform/network/echo_probe.h"

namespace engine {

namespace {

// Shared by a probe's thread, its Ping and its completion on the main thread.
struct ProbeState {
  explicit ProbeState(std::string a) : address(std::move(a)) {}
  // Runs when the last holder lets go, so the descriptor stays open while the thread may still
  // wait on it or a Ping may still signal it.
  ~ProbeState() {
    if (cancelFd >= 0) ::close(cancelFd);
  }
  void Cancel() {
    // The flag is set before the write, so a thread woken by the eventfd finds it set. The
    // exchange lets only the first call write.
    if (cancelled.exchange(true) || cancelFd < 0) return;
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(cancelFd, &one, sizeof one);
  }

  const std::string address;
  // If this fails it is -1, and the probe looks at the flag at intervals instead.
  const int cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::atomic<bool> cancelled{false};
  std::atomic<bool> threadEnded{false};
  // Main thread only, set by the completion.
  bool done = false, reply = false;
  int milliseconds = -1;
};

class SystemPing final : public Ping {
 public:
  explicit SystemPing(std::shared_ptr<ProbeState> s) : state_(std::move(s)) {}
  // Nobody watches the probe any more: its thread stops waiting for an answer.
  ~SystemPing() override { state_->Cancel(); }
  const std::string& ip() const override { return state_->address; }
  bool isDone() const override { return state_->done; }
  // A failed probe is done but has no time, so it gives -1, as a pending one does.
  int time() const override { return state_->done && state_->reply ? state_->milliseconds : -1; }

 private:
  std::shared_ptr<ProbeState> state_;
};

class SystemNetwork final : public NetworkService {
 public:
  explicit SystemNetwork(SystemNetworkOptions o) : options_(std::move(o)) {}

  ~SystemNetwork() override {
    // Cancels them all before joining, so the threads wind down together. A join can still wait
    // for a name lookup in progress.
    for (auto& j : jobs_) j.state->Cancel();
    for (auto& j : jobs_) j.thread.join();
  }

  NetworkReachability reachability() const override {
    return ReachabilityFrom(options_.interfaces ? options_.interfaces() : ReadNetworkInterfaces());
  }

  std::shared_ptr<Ping> StartPing(std::string_view address) override {
    if (!Runtime::Exists()) throw Error("Ping::Start(): no engine::Runtime exists to deliver the answer to");
    Runtime& rt = Runtime::Current();
    // Collects finished threads, which must be joined before their std::thread is destroyed.
    // threadEnded is the thread's last step, so this join hardly waits.
    jobs_.remove_if([](Job& j) {
      if (!j.state->threadEnded) return false;
      j.thread.join();
      return true;
    });
    auto state = std::make_shared<ProbeState>(std::string(address));
    rt.BeginRealWork();
    // Captures copies of the options and not the service, so the thread does not depend on its
    // members.
    std::thread thread([state, link = rt.link(), method = options_.method, port = options_.tcpPort,
                        resend = options_.icmpResend] {
      auto out = net::RunEchoProbe(state->address, method, port, resend, state->cancelled, state->cancelFd);
      // Nothing is posted for a probe given up: its Ping stays not done, and the real work begun
      // above ends right here.
      if (out.kind == net::ProbeOutcome::Kind::GivenUp) {
        link->EndRealWork();
      } else {
        // Real work ends only once the answer is on the main thread, so the runner keeps
        // following the wall clock until the probe is seen done.
        link->Post([state, out = std::move(out)] {
          Runtime& rt = Runtime::Current();
          state->done = true;
          state->reply = out.kind == net::ProbeOutcome::Kind::Reply;
          state->milliseconds = out.milliseconds;
          rt.Trace("request",
                   {{"kind", "probe"}, {"target", state->address}, {"ok", state->reply}, {"detail", out.detail}});
          rt.EndRealWork();
        });
      }
      state->threadEnded = true;
    });
    // The job keeps its own reference, so the destructor can cancel the probe while the caller
    // still holds the Ping.
    jobs_.push_back({state, std::move(thread)});
    return std::make_shared<SystemPing>(std::move(state));
  }

 private:
  struct Job {
    std::shared_ptr<ProbeState> state;
    std::thread thread;
  };
  SystemNetworkOptions options_;
  std::list<Job> jobs_;  // main thread only
};

}  // namespace

std::unique_ptr<NetworkService> MakeSystemNetwork(SystemNetworkOptions options) {
  return std::make_unique<SystemNetwork>(std::move(options));
}

bool IcmpPingAllowed() {
  // Opening the socket is the whole test; nothing is sent.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace engine
