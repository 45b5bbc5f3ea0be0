/*
 * Holds the process's one cloud table service in a slot that Install fills and Get reads, and
 * gives the interface its default backoff and its error texts.
 */
#include "platform/cloud_tables.h"
#include <algorithm>
#include <cmath>

#include "platform/cloud/require.h"

namespace engine {

namespace {
std::unique_ptr<CloudTables>& Slot() {
  static std::unique_ptr<CloudTables> slot;
  return slot;
}
}  // namespace

const char* CloudErrorKindName(CloudErrorKind kind) {
  switch (kind) {
    case CloudErrorKind::None: return "none";
    case CloudErrorKind::ConditionFailed: return "condition-failed";
    case CloudErrorKind::NotFound: return "not-found";
    case CloudErrorKind::Validation: return "validation";
    case CloudErrorKind::AccessDenied: return "access-denied";
    case CloudErrorKind::Throttled: return "throttled";
    case CloudErrorKind::ServerError: return "server-error";
    case CloudErrorKind::Network: return "network";
    case CloudErrorKind::Timeout: return "timeout";
    case CloudErrorKind::Other: return "other";
  }
  return "other";
}

std::string CloudStatus::Describe() const {
  if (ok()) return "ok";
  return (type.empty() ? CloudErrorKindName(kind) : type) + ": " + message;
}

double CloudTables::BackoffSeconds(int retry) {
  cloud::Require(retry >= 1, "BackoffSeconds(): retries count from 1");
  // Doubles from 0.1 s: retry 1 waits 0.1, retry 8 waits 12.8, and retry 9 would wait 25.6 but is
  // held at 20.
  return std::min(20.0, 0.1 * std::pow(2.0, retry - 1));
}

CloudTables& CloudTables::Get() {
  cloud::Require(Slot() != nullptr, "CloudTables::Get(): no cloud table service is installed (CloudTables::Install)");
  return *Slot();
}
bool CloudTables::Installed() { return Slot() != nullptr; }
void CloudTables::Install(std::unique_ptr<CloudTables> service) {
  // The old service is destroyed while the slot reads empty, so its destructor can't reach the new
  // one through Get. Installing null leaves no service.
  Slot().reset();
  Slot() = std::move(service);
}

}  // namespace engine
