#pragma once
// The --trace file: one JSON object a line, {"t": 3.033, "frame": 91, "ev": "active", ...}.
#include <cstdio>
#include <map>
#include <string>

#include "app/event_log.h"

namespace ward360::app {

class TraceFile {
 public:
  // Throws std::runtime_error when the file cannot be created.
  explicit TraceFile(const std::string& path);
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  // Progress is thinned to whole percents per target so that a long download stays readable.
  void Write(const Event& e);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::map<std::string, int> lastPercent_;
};

// The line for one event, without the newline.
std::string TraceLine(const Event& e);

}  // namespace ward360::app
