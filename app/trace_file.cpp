#include "app/trace_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ward360::app {

std::string TraceLine(const Event& e) {
  nlohmann::ordered_json j;
  j["t"] = e.t;
  j["frame"] = e.frame;
  j["ev"] = e.ev;
  // A field named like a stamp (a video player's own "frame") is kept as "video_frame".
  for (auto& [k, v] : e.fields.items()) j[k != "t" && k != "frame" && k != "ev" ? k : e.ev + "_" + k] = v;
  // Replace, not throw, on text that is not UTF-8: a trace line is never lost.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

TraceFile::TraceFile(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) throw std::runtime_error("cannot write the trace " + path + ": " + std::strerror(errno));
}

TraceFile::~TraceFile() {
  if (file_) std::fclose(file_);
}

void TraceFile::Write(const Event& e) {
  if (e.ev == "progress") {
    std::string key = e.fields.value("kind", "") + " " + e.fields.value("target", "");
    double f =
        e.fields.contains("fraction") && e.fields["fraction"].is_number() ? e.fields["fraction"].get<double>() : 0;
    int percent = static_cast<int>(std::floor(f * 100 + 1e-9));
    auto it = lastPercent_.find(key);
    if (it != lastPercent_.end() && it->second == percent) return;
    lastPercent_[key] = percent;
  }
  std::string line = TraceLine(e);
  line += '\n';
  // Flushed per line: a run that is killed keeps everything it traced.
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

}  // namespace ward360::app
