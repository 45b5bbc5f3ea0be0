/*
 * Decides whether a failed request may run again and draws its random wait, with a token count
 * that refusals leave untouched.
 */
#include "platform/cloud/retry_policy.h"

#include <algorithm>
#include <cmath>

#include "platform/cloud/wire.h"

namespace engine::cloud {

// With the defaults, retry 1 gives 0.1 s and retry 3 gives 0.4 s; from retry 9 (25.6 s) the cap of
// 20 s holds.
double RetryPolicy::Ceiling(int retry) const {
  return std::min(options_.capSeconds, options_.baseSeconds * std::pow(2.0, retry - 1));
}

bool RetryPolicy::TakeRetry(int attemptsDone, CloudErrorKind kind, double& delaySeconds) {
  if (!IsRetryable(kind) || attemptsDone >= options_.maxAttempts) return false;
  int cost = kind == CloudErrorKind::Timeout ? options_.timeoutCost : options_.retryCost;
  if (tokens_ < cost) return false;
  tokens_ -= cost;
  delaySeconds = Backoff(attemptsDone);
  return true;
}

double RetryPolicy::Backoff(int retry) {
  std::uniform_real_distribution<double> jitter(0.0, 1.0);
  return jitter(rng_) * Ceiling(retry);
}

void RetryPolicy::OnSuccess() { tokens_ = std::min(options_.quota, tokens_ + options_.successRefund); }

}  // namespace engine::cloud
