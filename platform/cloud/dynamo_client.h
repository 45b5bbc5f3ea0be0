#pragma once
// The real cloud tables: DynamoDB's JSON protocol, signed with temporary credentials of an
// unauthenticated Cognito identity.
//
// Requests run one after another on a thread of the client's own; each attempt's outcome is
// handed to the main thread, where the retry policy decides and retries wait on the runtime's
// clock (so tests see the schedule on the deterministic clock). The identity id is kept in a
// file so that a device keeps one identity; the credentials live in memory only and are renewed
// a while before they expire or when the service says they have. The clock is corrected by the
// servers' Date header when it is off. A client may outlive the runtimes it serves one after
// another: the answer to a request whose runtime has ended is dropped.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/cloud/sigv4.h"
#include "platform/cloud_tables.h"

namespace engine::cloud {

struct HttpReply {
  int status = 0;  // 0: no answer
  std::string body;
  std::string date;   // the Date header
  std::string error;  // why there is no answer
  bool timedOut = false;
};
// Sends one POST (target "/", a Host header among the headers) to the endpoint's origin.
using Transport = std::function<HttpReply(const std::string& endpoint, const HttpMessage& message)>;
// Over HTTP with keep-alive connections; only for the client's thread.
Transport MakeHttpTransport(std::chrono::milliseconds timeout);

}  // namespace engine::cloud

namespace engine {

struct DynamoCloudOptions {
  std::string endpoint = "http://127.0.0.1:8000";
  std::string identityEndpoint;  // empty: endpoint
  std::string identityPool;
  std::string identityRegion;
  std::string tableRegion;
  // Where the identity id is kept (in the data folder); empty: only for this run.
  std::string identityFile;
  std::chrono::milliseconds timeout{10000};  // one attempt
  double retryBaseSeconds = 0.1;
  uint32_t jitterSeed = 0;
  // Items per scan answer; 0: as many as the service gives (1 MB).
  int scanPageSize = 0;
  // Credentials are renewed this long before they expire.
  int64_t refreshBeforeSeconds = 300;
  // Wall clock in seconds since 1970 (signing and expiry); empty: the system's.
  std::function<int64_t()> wallClock;
  // Empty: HTTP.
  cloud::Transport transport;
};

std::unique_ptr<CloudTables> MakeDynamoCloudTables(const DynamoCloudOptions& options);

}  // namespace engine
