#pragma once
// The network as the system sees it: reachability and the echo probe. The installed network
// service answers both; the headless one is a settable double, and the real one (reachability
// from the machine's interfaces, an ICMP or TCP probe) implements the same NetworkService.
// A probe completes on the main thread between frames and reports a "request" trace event
// (kind "probe", target, ok, detail).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/runtime_hook.h"

namespace engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

// "none", "carrier", "lan" (the words of session scripts).
std::string_view NetworkReachabilityName(NetworkReachability r);
// The words above or the member names.
std::optional<NetworkReachability> ParseNetworkReachability(std::string_view name);

// One echo probe. Hold it as long as it is watched.
class Ping {
 public:
  virtual ~Ping() = default;
  virtual const std::string& ip() const = 0;
  virtual bool isDone() const = 0;
  // Round trip in milliseconds once done with a reply; -1 before, and when done without one.
  virtual int time() const = 0;
  // Starts a probe to address through the installed network service.
  static std::shared_ptr<Ping> Start(std::string_view address);
};

class NetworkService {
 public:
  virtual ~NetworkService() = default;
  virtual NetworkReachability reachability() const = 0;
  virtual std::shared_ptr<Ping> StartPing(std::string_view address) = 0;

  // The installed service; a headless network when none was installed.
  static NetworkService& Get();
  // Takes ownership, replacing the previous service. Null goes back to a fresh headless one.
  static void Install(std::unique_ptr<NetworkService> service);
};

// Reachability as set (LAN by default); probes answer as set: a reply after a number of seconds
// of the runtime's clock (0.1 s, 20 ms by default), a failure after a number of seconds, or never.
class HeadlessNetwork : public NetworkService {
 public:
  HeadlessNetwork();
  ~HeadlessNetwork() override;
  NetworkReachability reachability() const override { return reachability_; }
  std::shared_ptr<Ping> StartPing(std::string_view address) override;

  void SetReachability(NetworkReachability r) { reachability_ = r; }
  // For probes started from now on.
  void SetPingReply(double afterSeconds, int milliseconds);
  void SetPingFailure(double afterSeconds);
  void SetPingNeverCompletes();
  // Every address probed, in order.
  const std::vector<std::string>& pingAddresses() const { return addresses_; }

 private:
  class HeadlessPing;
  void CompleteDue();

  NetworkReachability reachability_ = NetworkReachability::ReachableViaLocalAreaNetwork;
  enum class Answer { Reply, Failure, Never } answer_ = Answer::Reply;
  double afterSeconds_ = 0.1;
  int milliseconds_ = 20;
  std::vector<std::string> addresses_;
  std::vector<std::weak_ptr<HeadlessPing>> pending_;
  RuntimeHook hook_;
};

// Installs a fresh headless network and returns it.
HeadlessNetwork& InstallHeadlessNetwork();

}  // namespace engine
