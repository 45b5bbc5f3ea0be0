#pragma once
// The debug hook: diagnostic texts of the system's components go here, and it writes nothing.
// Tests may watch what it is handed through an observer; nothing else should.
#include <functional>
#include <string_view>

class CustomDebug {
 public:
  CustomDebug() = delete;

  static void Debug(std::string_view message);

  // Test-only: receives every message handed to Debug (null stops watching).
  static void SetTestObserver(std::function<void(std::string_view)> observer);
};
