/*
 * Keeps each traced event with its fields and the frame it came in, for tests to query afterwards.
 * A runtime given a TraceLog as its sink calls OnTrace, which appends to events; Of() then picks
 * out one kind in order of arrival. The typed readers on Event never throw: a field that is
 * missing or of another type gives a fallback value.
 */
#pragma once
// Records trace events for the media, device and XR tests.
#include <string>
#include <variant>
#include <vector>

#include "platform/engine.h"

namespace device_test {

struct Event {
  std::string ev;
  int64_t frame = 0;
  std::vector<engine::TraceField> fields;
  // The pointer leads into fields, so it lasts only as long as this event and its vector stay as
  // they are.
  const engine::TraceField* Find(std::string_view key) const {
    for (auto& f : fields)
      if (f.key == key) return &f;
    return nullptr;
  }
  std::string Str(std::string_view key) const {
    auto* f = Find(key);
    return f && std::holds_alternative<std::string>(f->value) ? std::get<std::string>(f->value) : "";
  }
  int64_t Int(std::string_view key) const {
    auto* f = Find(key);
    return f && std::holds_alternative<int64_t>(f->value) ? std::get<int64_t>(f->value) : -999;
  }
  // Takes whole numbers as well, so a field stored as the integer 35 reads as 35.0.
  double Num(std::string_view key) const {
    auto* f = Find(key);
    if (!f) return -999;
    if (auto* d = std::get_if<double>(&f->value)) return *d;
    if (auto* i = std::get_if<int64_t>(&f->value)) return static_cast<double>(*i);
    return -999;
  }
  // A missing field reads as false, just like one that holds false.
  bool Bool(std::string_view key) const {
    auto* f = Find(key);
    return f && std::holds_alternative<bool>(f->value) && std::get<bool>(f->value);
  }
};

class TraceLog : public engine::TraceSink {
 public:
  std::vector<Event> events;
  void OnTrace(std::string_view ev, const std::vector<engine::TraceField>& fields) override {
    // Runtime::Current() stops the program when there is no runtime, so events outside one are
    // filed under frame 0.
    int64_t frame = engine::Runtime::Exists() ? engine::Runtime::Current().frameCount() : 0;
    events.push_back({std::string(ev), frame, fields});
  }
  // Returns copies, which later events do not change.
  std::vector<Event> Of(std::string_view ev) const {
    std::vector<Event> out;
    for (auto& e : events)
      if (e.ev == ev) out.push_back(e);
    return out;
  }
};

}  // namespace device_test
