/*
 * Answers echo probes and reachability through one installed network service, held in a slot that
 * is given a factory for the headless double. Ping::Start asks that service for a probe; the
 * headless one copies its current answer settings into it, stamps a due time from the runtime's
 * clock and keeps only a weak reference. A hook in the input phase later completes the probes that
 * have come due and traces each of them. The caller owns the probe, so letting go of it early
 * drops it without a trace.
 */
#include "platform/device/network.h"

#include <array>

#include "platform/engine/runtime.h"
#include "platform/engine/service_slot.h"

namespace engine {

namespace {

struct ReachName {
  NetworkReachability r;
  std::string_view script, member;
};
// Rows stay in the enum's order, because NetworkReachabilityName indexes the table by the enum's
// value.
constexpr std::array<ReachName, 3> kNames{{
    {NetworkReachability::NotReachable, "none", "NotReachable"},
    {NetworkReachability::ReachableViaCarrierDataNetwork, "carrier", "ReachableViaCarrierDataNetwork"},
    {NetworkReachability::ReachableViaLocalAreaNetwork, "lan", "ReachableViaLocalAreaNetwork"},
}};

ServiceSlot<NetworkService>& Slot() {
  static ServiceSlot<NetworkService> slot("engine::NetworkService::Install()", []() -> std::unique_ptr<NetworkService> {
    return std::make_unique<HeadlessNetwork>();
  });
  return slot;
}

// Without a runtime the clock reads 0, so a due time computed then is just the delay itself.
double Now() { return Runtime::Exists() ? Runtime::Current().time() : 0.0; }

}  // namespace

std::string_view NetworkReachabilityName(NetworkReachability r) { return kNames[static_cast<size_t>(r)].script; }

std::optional<NetworkReachability> ParseNetworkReachability(std::string_view name) {
  for (auto& n : kNames)
    if (n.script == name || n.member == name) return n.r;
  return std::nullopt;
}

std::shared_ptr<Ping> Ping::Start(std::string_view address) { return NetworkService::Get().StartPing(address); }

NetworkService& NetworkService::Get() { return Slot().Get(); }

void NetworkService::Install(std::unique_ptr<NetworkService> service) { Slot().Install(std::move(service)); }

HeadlessNetwork& InstallHeadlessNetwork() {
  auto n = std::make_unique<HeadlessNetwork>();
  // Taken before the move empties n. The reference lasts only until another service is installed.
  HeadlessNetwork& ref = *n;
  NetworkService::Install(std::move(n));
  return ref;
}

// ---- the headless double ----

class HeadlessNetwork::HeadlessPing : public Ping {
 public:
  std::string address;
  double due = 0;
  bool never = false, reply = true;
  int ms = -1;
  bool done = false;
  const std::string& ip() const override { return address; }
  bool isDone() const override { return done; }
  // ms is filled in when the probe starts, so it is held back until there is a reply to report.
  int time() const override { return done && reply ? ms : -1; }
};

// The callback uses pending_ through this; hook_ is declared last in the class, so it is destroyed
// before that list.
HeadlessNetwork::HeadlessNetwork() : hook_(Phase::Input, [this] { CompleteDue(); }) {}
HeadlessNetwork::~HeadlessNetwork() = default;

void HeadlessNetwork::SetPingReply(double afterSeconds, int milliseconds) {
  answer_ = Answer::Reply;
  afterSeconds_ = afterSeconds;
  milliseconds_ = milliseconds;
}
void HeadlessNetwork::SetPingFailure(double afterSeconds) {
  answer_ = Answer::Failure;
  afterSeconds_ = afterSeconds;
}
void HeadlessNetwork::SetPingNeverCompletes() { answer_ = Answer::Never; }

std::shared_ptr<Ping> HeadlessNetwork::StartPing(std::string_view address) {
  auto p = std::make_shared<HeadlessPing>();
  p->address = std::string(address);
  p->never = answer_ == Answer::Never;
  p->reply = answer_ == Answer::Reply;
  p->ms = milliseconds_;
  p->due = Now() + afterSeconds_;
  addresses_.push_back(p->address);
  // A probe that never completes is not queued, so isDone() stays false for good, though its
  // address is still recorded.
  if (!p->never) {
    pending_.push_back(p);
    hook_.Ensure();
  }
  return p;
}

void HeadlessNetwork::CompleteDue() {
  constexpr double kEpsilon = 1e-6;  // frame times are sums of floats
  double now = Now();
  auto& rt = Runtime::Current();
  std::erase_if(pending_, [&](const std::weak_ptr<HeadlessPing>& w) {
    auto p = w.lock();
    if (!p) return true;  // nobody watches it any more
    // With due at 0.1, a summed clock of 0.0999995 already counts as reached instead of costing
    // one more frame.
    if (now + kEpsilon < p->due) return false;
    p->done = true;
    rt.Trace("request", {{"kind", "probe"},
                         {"target", p->address},
                         {"ok", p->reply},
                         {"detail", p->reply ? std::to_string(p->ms) + " ms" : std::string("no reply")}});
    // Removing the entry makes each probe complete and trace once.
    return true;
  });
}

}  // namespace engine
