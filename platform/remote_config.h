#pragma once
// The remote configuration service: a document of string settings fetched from an address. A
// fetch completes on the main thread (between frames) and tells where the values now held came
// from: a fresh answer (remote), the answer kept from an earlier fetch (cached), or the defaults
// (default). The system reaches the installed service through RemoteConfig::Get(); app/ and
// tests install an implementation with RemoteConfig::Install().
//
// Every fetch is reported to the runtime's trace as a "request" event with kind "remote-config",
// target (the address), ok, detail (the origin) and, for a failed fetch, error.
//
// The document is a JSON object whose values are strings (numbers and booleans are read as their
// JSON text):  {"android_version": "1.3", "android_appurl": "https://example.org/app"}
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/lifetime.h"

namespace engine {

class Runtime;

enum class ConfigOrigin { Default, Cached, Remote };
// "default", "cached", "remote".
const char* ConfigOriginName(ConfigOrigin origin);

using ConfigValues = std::map<std::string, std::string, std::less<>>;

// What a completed fetch hands to its listeners.
struct ConfigResponse {
  ConfigOrigin requestOrigin = ConfigOrigin::Default;
  // Why the fetch failed (empty for a fresh answer).
  std::string error;
};

// Reads a configuration document. On failure returns false and sets error; out is unchanged.
// Settings of another type than string, number or boolean are left out of out; mistyped, when
// given, receives their keys and type names.
bool ParseConfigDocument(std::string_view text, ConfigValues& out, std::string& error,
                         ConfigValues* mistyped = nullptr);

class RemoteConfig {
 public:
  virtual ~RemoteConfig() = default;
  RemoteConfig(const RemoteConfig&) = delete;
  RemoteConfig& operator=(const RemoteConfig&) = delete;

  // Starts a fetch; its completion reaches the fetch-completed listeners on the main thread.
  // Needs a runtime. Fetches may overlap; each completes once, in the order they finish.
  virtual void Fetch() = 0;

  // The fetch-completed event. Listeners run on the main thread in the order added.
  int AddFetchCompletedListener(std::function<void(const ConfigResponse&)> listener);
  // For as long as owner lives (a component: AddFetchCompletedListener(*this, ...)).
  int AddFetchCompletedListener(const Lifetime& owner, std::function<void(const ConfigResponse&)> listener);
  void RemoveFetchCompletedListener(int id);

  // The application configuration: the values of the last completed fetch, then the defaults
  // for keys it does not hold. Before any fetch completes, the defaults alone.
  bool HasKey(std::string_view key) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
  ConfigOrigin origin() const { return origin_; }
  void SetDefaults(ConfigValues defaults) { defaults_ = std::move(defaults); }
  const ConfigValues& defaults() const { return defaults_; }
  // The address fetched, for traces and messages.
  const std::string& target() const { return target_; }
  // Fetches started and completed so far.
  int fetchesStarted() const { return started_; }
  int fetchesCompleted() const { return completed_; }

  // The installed service; asserts that one is installed.
  static RemoteConfig& Get();
  static bool Installed();
  // Takes ownership; replaces any previous service (waiting for its requests). Null uninstalls.
  static void Install(std::unique_ptr<RemoteConfig> service);

 protected:
  explicit RemoteConfig(std::string target) : target_(std::move(target)) {}
  void NoteStarted() { ++started_; }
  // Any thread: the outcome of one fetch, adopted on the link's main thread (where it is traced
  // and the listeners hear of it); dropped if this service or the runtime is gone by then.
  // endsRealWork: also ends the runtime's real work there, so the runner follows the wall clock
  // until the listeners have run.
  void PostCompletion(RuntimeLink& link, ConfigOrigin origin, ConfigValues values, std::string error, bool endsRealWork,
                      ConfigValues mistyped = {});

 private:
  void Complete(ConfigOrigin origin, ConfigValues values, std::string error, ConfigValues mistyped);
  std::shared_ptr<RemoteConfig*> self_ = std::make_shared<RemoteConfig*>(this);
  std::string target_;
  ConfigValues values_;
  ConfigValues defaults_;
  ConfigValues mistyped_;                        // settings of the answer that were of another type
  mutable std::set<std::string, std::less<>> reported_;  // of those, the ones read and reported
  ConfigOrigin origin_ = ConfigOrigin::Default;
  struct Listener {
    int id;
    Lifetime owner;
    std::function<void(const ConfigResponse&)> fn;
  };
  std::vector<Listener> listeners_;
  int nextListener_ = 1;
  int started_ = 0;
  int completed_ = 0;
};

struct HttpRemoteConfigOptions {
  // The document's address, "http://host:port/path" (or https).
  std::string address;
  // Where a fresh answer is kept for later runs (in the data folder); empty: nothing is kept.
  std::string keptPath;
  // For the whole request: connecting, sending and reading the answer.
  std::chrono::milliseconds timeout{10000};
  // Larger answers are a failed fetch.
  size_t maxDocumentBytes = 1 << 20;
};

// Fetches over HTTP on a thread of its own, between BeginRealWork and EndRealWork of the runtime
// that started the fetch; an answer that comes after its runtime has ended is dropped
// (destroying the service waits for its requests). A fresh answer is kept (written atomically);
// a failed fetch answers from the kept answer (cached) or from the defaults (default). A
// malformed document is a failed fetch.
std::unique_ptr<RemoteConfig> MakeHttpRemoteConfig(HttpRemoteConfigOptions options);

// For tests and the headless runner: answers a given document at the next frame, or fails as
// when the service cannot be reached. Like the real service, a failed fetch answers from the last
// fresh answer (or a seeded one) as cached, and from the defaults otherwise.
class ScriptedRemoteConfig final : public RemoteConfig {
 public:
  explicit ScriptedRemoteConfig(std::string target = "scripted:remote-config") : RemoteConfig(std::move(target)) {}

  // JSON text answered to later fetches; nullopt: the service cannot be reached.
  void SetAnswer(std::optional<std::string> document) { answer_ = std::move(document); }
  void SetAnswer(const ConfigValues& values);
  // The answer kept by an earlier run (nullopt: none).
  void SetKept(std::optional<ConfigValues> kept) { kept_ = std::move(kept); }
  const std::optional<ConfigValues>& kept() const { return kept_; }

  void Fetch() override;

 private:
  std::optional<std::string> answer_;
  std::optional<ConfigValues> kept_;
};

}  // namespace engine
