#pragma once
// What a run observed: every trace event of the runtime and the platform kinds, stamped with the
// simulated time and the frame, kept in memory for the script's conditions and passed on to the
// trace file and the transcript as it happens.
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/runtime.h"

namespace ward360::app {

struct Event {
  double t = 0;  // simulated seconds, rounded to milliseconds
  int64_t frame = 0;
  std::string ev;
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();  // without t, frame, ev
};

// Events of kind "progress" report long work as it goes (fields kind, target, fraction 0..1,
// and bytes and total when known); they reach the listeners but are not kept.
class EventLog : public engine::TraceSink {
 public:
  using Listener = std::function<void(const Event&)>;

  void OnTrace(std::string_view ev, const std::vector<engine::TraceField>& fields) override;
  // The runner's own events (steps); fields may hold nested values.
  void Record(std::string ev, nlohmann::ordered_json fields);
  void AddListener(Listener l) { listeners_.push_back(std::move(l)); }

  const std::vector<Event>& events() const { return events_; }
  // Kept events of one kind, oldest first.
  std::vector<const Event*> OfKind(std::string_view ev) const;

  // Field names whose values never leave the process.
  static bool IsSecretField(std::string_view key);
  // The text with the user and password of every address in it ("http://u:p@host/") redacted.
  static std::string WithoutAddressCredentials(std::string text);

 private:
  void Publish(Event e);
  std::vector<Event> events_;
  std::map<std::string, std::vector<size_t>, std::less<>> byKind_;
  std::vector<Listener> listeners_;
};

}  // namespace ward360::app
