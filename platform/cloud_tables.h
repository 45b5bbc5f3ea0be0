#pragma once
// The cloud table service: tables of items, each item a map from attribute name to text. The
// system reaches the installed service through CloudTables::Get(); app/ and tests install an
// implementation with CloudTables::Install().
//
// Every operation is asynchronous. Its callback runs on the main thread (in the queue phase of a
// frame) and receives a status and, when the status is ok, the result; callers test the status
// first. A callback whose owner has expired by then is dropped: components pass a weak pointer
// to something they own (a `std::shared_ptr<int>` member), so a request outliving its component
// never calls into it.
//
// Every request is reported to the runtime's trace as a "request" event with kind "cloud",
// target (operation and table), ok and, for a failure, error. Keys, items and credentials are not
// traced.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Attribute name to text value. Numbers are their decimal text.
using CloudItem = std::map<std::string, std::string>;

enum class CloudErrorKind {
  None,
  ConditionFailed,   // a conditional put found the key already present
  NotFound,          // no such table (or identity pool)
  Validation,        // the service refused the request's shape or values
  AccessDenied,      // credentials refused, or the identity may not do this
  Throttled,         // the service asked to slow down (retried)
  ServerError,       // 5xx (retried)
  Network,           // no connection, or it was cut (retried)
  Timeout,           // no answer in time (retried)
  Other,
};
// "condition-failed", "not-found", ... for traces and messages.
const char* CloudErrorKindName(CloudErrorKind kind);

struct CloudStatus {
  CloudErrorKind kind = CloudErrorKind::None;
  // The service's error type (its short name, "ResourceNotFoundException") and message, or what
  // went wrong locally. Never holds a credential.
  std::string type;
  std::string message;
  bool ok() const { return kind == CloudErrorKind::None; }
  // "type: message", for logs.
  std::string Describe() const;
};

struct CloudScanResult {
  std::vector<CloudItem> items;
  int pages = 0;
  // False when the page limit stopped the scan before the table's end: the items are a part only.
  bool complete = true;
};

enum class PutCondition {
  None,               // replaces an item with the same key whole
  KeyDoesNotExist,    // fails with ConditionFailed when an item with the key exists
};

class CloudTables {
 public:
  using Owner = std::weak_ptr<const void>;
  using StatusCallback = std::function<void(const CloudStatus&)>;
  using ItemCallback = std::function<void(const CloudStatus&, const CloudItem&)>;
  using ScanCallback = std::function<void(const CloudStatus&, const CloudScanResult&)>;

  virtual ~CloudTables() = default;
  CloudTables() = default;
  CloudTables(const CloudTables&) = delete;
  CloudTables& operator=(const CloudTables&) = delete;

  // The table's description: ok when it exists.
  virtual void LoadTable(const std::string& table, Owner owner, StatusCallback done) = 0;
  // The item with the key (the key attribute's name to its text); an empty item when none.
  virtual void GetItem(const std::string& table, const CloudItem& key, Owner owner, ItemCallback done) = 0;
  // keyAttribute names the item's key for the condition (unused without one).
  virtual void PutItem(const std::string& table, const CloudItem& item, PutCondition condition,
                       const std::string& keyAttribute, Owner owner, StatusCallback done) = 0;
  // Every item, following the continuation of each answer, up to maxPages answers (at least 1).
  // attributes: the ones to return; empty: all.
  virtual void Scan(const std::string& table, const std::vector<std::string>& attributes, int maxPages, Owner owner,
                    ScanCallback done) = 0;
  // The pause before repeating a failed request by hand a retry-th time (1-based): the client's
  // own backoff, so callers that repeat a request pace it as the client paces its retries.
  virtual double BackoffSeconds(int retry);

  // The installed service; asserts that one is installed.
  static CloudTables& Get();
  static bool Installed();
  // Takes ownership; replaces (and ends) any previous service. Null uninstalls.
  static void Install(std::unique_ptr<CloudTables> service);
};

// The real service, DynamoDB with credentials of a Cognito identity pool, is made by
// MakeDynamoCloudTables (platform/cloud/dynamo_client.h).

}  // namespace engine
