/*
 * Turns each trace event into one line of text as it arrives and keeps the lines in order, so a
 * test can compare them whole or filter them by event.
 */
#pragma once
// Keeps every trace event as compact JSON, for tests to compare.
#include <string>
#include <vector>

#include "platform/engine/runtime.h"

namespace testutil {

class RecordingSink : public engine::TraceSink {
 public:
  void OnTrace(std::string_view ev, const std::vector<engine::TraceField>& fields) override {
    std::string line = "{\"ev\":\"" + std::string(ev) + "\"";
    for (auto& f : fields) {
      line += ",\"" + f.key + "\":";
      std::visit(
          [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The type is chosen at compile time. Bool needs its own branch, since std::to_string
            // would write 1 or 0.
            if constexpr (std::is_same_v<T, std::nullptr_t>) line += "null";
            else if constexpr (std::is_same_v<T, bool>) line += v ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::string>) line += "\"" + v + "\"";
            else line += std::to_string(v);
          },
          f.value);
    }
    lines.push_back(line + "}");
  }
  // Lines of one event kind.
  std::vector<std::string> Of(std::string_view ev) const {
    std::vector<std::string> out;
    // The closing quote is part of the prefix, so "store" does not match an event named "stored".
    std::string prefix = "{\"ev\":\"" + std::string(ev) + "\"";
    for (auto& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  std::vector<std::string> lines;
};

}  // namespace testutil
