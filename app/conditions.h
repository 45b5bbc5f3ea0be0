#pragma once
// Evaluating a script's conditions against the open scenes, the local store and what the run
// has observed so far.
#include <functional>
#include <string>

#include "app/event_log.h"
#include "app/script.h"
#include "platform/engine/runtime.h"

namespace ward360::app {

struct Outcome {
  bool ok = false;
  std::string expected;  // "text of /Canvas/Title to equal \"Hola\""
  std::string seen;      // "\"Hello\""
};

// The screen's state as a condition reads it (filled by the device wiring).
struct ScreenView {
  std::string orientation;
  bool portrait = true, portraitUpsideDown = true, landscapeLeft = true, landscapeRight = true;
};

struct EvalContext {
  const engine::Runtime& runtime;
  const EventLog& events;
  std::function<bool(ScreenView&)> screen;  // false when the device has no screen state
};

Outcome Evaluate(const Condition& c, const EvalContext& ctx);

// Whether actual matches expected: numbers within tolerance (angles modulo 360 when asked),
// arrays element by element, everything else by equality.
bool ValuesMatch(const engine::Value& expected, const engine::Value& actual, double tolerance, bool angles = false);

}  // namespace ward360::app
