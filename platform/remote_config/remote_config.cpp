// What every remote configuration service shares: the values held, the defaults, the
// fetch-completed listeners, the trace of each fetch, and the installed service.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/engine/registry.h"
#include "platform/engine/runtime.h"
#include "platform/engine/service_slot.h"
#include "platform/remote_config.h"

namespace engine {

const char* ConfigOriginName(ConfigOrigin origin) {
  switch (origin) {
    case ConfigOrigin::Default: return "default";
    case ConfigOrigin::Cached: return "cached";
    case ConfigOrigin::Remote: return "remote";
  }
  return "?";
}

// The results are gathered in locals and handed over only once the whole document is read, so a
// false return leaves out and mistyped as they were. On success error is not touched:
// ScriptedRemoteConfig::Fetch() reads a still empty error as success.
bool ParseConfigDocument(std::string_view text, ConfigValues& out, std::string& error, ConfigValues* mistyped) {
  auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    error = "the document is not JSON";
    return false;
  }
  if (!doc.is_object()) {
    error = std::string("the document is not an object of settings but ") + doc.type_name();
    return false;
  }
  // A setting of another type (an object, a null) is left out, not the whole document: only the
  // keys the application reads matter, and those count it as absent.
  ConfigValues values, others;
  for (auto& [key, v] : doc.items()) {
    // Settings are held as text: a string without its JSON quotes, a number or boolean as JSON
    // writes it, so 3 becomes "3" and true becomes "true". Of the others only the type's name is
    // kept, for the message in GetString().
    if (v.is_string()) values[key] = v.get<std::string>();
    else if (v.is_number() || v.is_boolean()) values[key] = v.dump();
    else others[key] = v.type_name();
  }
  out = std::move(values);
  if (mistyped) *mistyped = std::move(others);
  return true;
}

// ---- the service ----

int RemoteConfig::AddFetchCompletedListener(std::function<void(const ConfigResponse&)> listener) {
  return AddFetchCompletedListener(Lifetime{}, std::move(listener));
}

int RemoteConfig::AddFetchCompletedListener(const Lifetime& owner, std::function<void(const ConfigResponse&)> listener) {
  int id = nextListener_++;
  listeners_.push_back({id, owner, std::move(listener)});
  return id;
}

void RemoteConfig::RemoveFetchCompletedListener(int id) {
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

// Mistyped settings are not looked at: for {"speed": null} the answer depends on the defaults
// alone.
bool RemoteConfig::HasKey(std::string_view key) const {
  return values_.find(key) != values_.end() || defaults_.find(key) != defaults_.end();
}

std::string RemoteConfig::GetString(std::string_view key, std::string_view defaultValue) const {
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  // The insert stands last in the condition, so a read without a runtime does not use up the
  // message. It succeeds once per key until Complete() clears the set: a null setting read every
  // frame is logged once per completed fetch.
  if (auto it = mistyped_.find(key); it != mistyped_.end() && Runtime::Exists() && reported_.insert(it->first).second)
    Runtime::Current().LogError("remote configuration: the setting \"" + it->first + "\" is " + it->second +
                                ", not a string or a number; it counts as absent");
  if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
  return std::string(defaultValue);
}

void RemoteConfig::PostCompletion(RuntimeLink& link, ConfigOrigin origin, ConfigValues values, std::string error,
                                  bool endsRealWork, ConfigValues mistyped) {
  // The queued call holds a weak pointer instead of this, since the service may be destroyed
  // before the call runs; the answer is then dropped.
  std::weak_ptr<RemoteConfig*> self = self_;
  link.Post([self, origin, values = std::move(values), error = std::move(error), endsRealWork,
             mistyped = std::move(mistyped)]() mutable {
    // This comes before the service is looked up, because the work a fetch began has to be ended
    // even when the service is gone.
    if (endsRealWork) Runtime::Current().EndRealWork();
    if (auto s = self.lock()) (*s)->Complete(origin, std::move(values), std::move(error), std::move(mistyped));
  });
}

void RemoteConfig::Complete(ConfigOrigin origin, ConfigValues values, std::string error, ConfigValues mistyped) {
  // The new state is in place before the listeners run, so one that calls GetString() reads the
  // new answer. The old answer is replaced entirely: a failed fetch with nothing kept empties
  // values_, and reads fall back to the defaults.
  origin_ = origin;
  values_ = std::move(values);
  mistyped_ = std::move(mistyped);
  reported_.clear();
  ++completed_;
  if (Runtime::Exists()) {
    std::vector<TraceField> fields{{"kind", "remote-config"},
                                   {"target", target_},
                                   {"ok", origin == ConfigOrigin::Remote},
                                   {"detail", ConfigOriginName(origin)}};
    if (!error.empty()) fields.emplace_back("error", error);
    Runtime::Current().Trace("request", fields);
  }
  ConfigResponse response{origin, std::move(error)};
  std::erase_if(listeners_, [](const Listener& l) { return l.owner.expired(); });
  auto listeners = listeners_;  // a listener may add or remove listeners
  // The owner is checked again before each call, since an earlier listener may have ended it. A
  // listener added during the pass is not in the copy and first hears of the next completion.
  for (auto& l : listeners)
    if (!l.owner.expired()) l.fn(response);
}

// ---- the installed service ----

namespace {
ServiceSlot<RemoteConfig>& Slot() {
  static ServiceSlot<RemoteConfig> slot("engine::RemoteConfig::Install()");
  return slot;
}
}  // namespace

RemoteConfig& RemoteConfig::Get() { return Slot().Get(); }

bool RemoteConfig::Installed() { return Slot().Installed(); }

void RemoteConfig::Install(std::unique_ptr<RemoteConfig> service) { Slot().Install(std::move(service)); }

// ---- the scripted double ----

void ScriptedRemoteConfig::SetAnswer(const ConfigValues& values) {
  nlohmann::json doc = nlohmann::json::object();
  for (auto& [k, v] : values) doc[k] = v;
  answer_ = doc.dump();
}

void ScriptedRemoteConfig::Fetch() {
  if (!Runtime::Exists()) throw Error("RemoteConfig::Fetch(): no engine::Runtime exists to deliver the answer to");
  NoteStarted();
  ConfigValues values, mistyped;
  std::string error;
  ConfigOrigin origin = ConfigOrigin::Remote;
  if (!answer_) error = "the service cannot be reached";
  else if (ParseConfigDocument(*answer_, values, error, &mistyped)) kept_ = values;
  // With no answer, or one that does not parse, the last parsed answer is delivered as Cached; if
  // none has ever parsed, the origin is Default and the values are empty.
  if (!error.empty()) {
    values.clear();
    mistyped.clear();
    origin = kept_ ? ConfigOrigin::Cached : ConfigOrigin::Default;
    if (kept_) values = *kept_;
  }
  PostCompletion(*Runtime::Current().link(), origin, std::move(values), std::move(error), false, std::move(mistyped));
}

}  // namespace engine
