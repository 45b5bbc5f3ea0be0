#pragma once
// The standard retry mode of the cloud SDKs: a few attempts, exponential backoff with full
// jitter, and a retry quota shared by all requests of a client so that a failing service is
// not hammered (once the quota is spent, failures are final at once).
#include <cstdint>
#include <random>

#include "platform/cloud_tables.h"

namespace engine::cloud {

struct RetryOptions {
  int maxAttempts = 3;
  double baseSeconds = 0.1;
  double capSeconds = 20;
  int quota = 500;
  int retryCost = 5;
  int timeoutCost = 10;
  int successRefund = 1;
  uint32_t seed = 0;
};

class RetryPolicy {
 public:
  explicit RetryPolicy(RetryOptions options) : options_(options), tokens_(options.quota), rng_(options.seed) {}

  // After a failed attempt (attemptsDone of them so far): whether another may follow and, if so,
  // after how long. Takes the retry's tokens from the quota.
  bool TakeRetry(int attemptsDone, CloudErrorKind kind, double& delaySeconds);
  // A request that succeeded gives a token back.
  void OnSuccess();
  // The longest wait before retry n (1-based), before jitter.
  double Ceiling(int retry) const;
  // A wait before retry n: the ceiling with full jitter.
  double Backoff(int retry);
  int tokens() const { return tokens_; }
  const RetryOptions& options() const { return options_; }

 private:
  RetryOptions options_;
  int tokens_;
  std::mt19937 rng_;
};

}  // namespace engine::cloud
