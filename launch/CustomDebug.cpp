/*
 * Hands each message to one replaceable observer and drops it when none is set.
 */
#include "launch/CustomDebug.h"

#include <utility>

namespace {
std::function<void(std::string_view)>& Observer() {
  // Built on first use, so it exists whenever Debug is called.
  static std::function<void(std::string_view)> observer;
  return observer;
}
}  // namespace

void CustomDebug::Debug(std::string_view message) {
  if (auto& o = Observer()) o(message);
}

void CustomDebug::SetTestObserver(std::function<void(std::string_view)> observer) { Observer() = std::move(observer); }
