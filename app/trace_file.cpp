#include "app/trace_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ward360::app {

namespace {

// Replace, not throw, on text that is not UTF-8: a trace line is never lost.
void Append(std::string& out, const nlohmann::ordered_json& v) {
  out += v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A field named like a stamp (a video player's own "frame") is kept as "video_frame".
bool IsStamp(std::string_view k) { return k == "t" || k == "frame" || k == "ev"; }

}  // namespace

std::string TraceLine(const Event& e) {
  // Written field by field: a line is written for every event of a session.
  std::string out = "{\"t\":";
  Append(out, e.t);
  out += ",\"frame\":" + std::to_string(e.frame) + ",\"ev\":";
  Append(out, e.ev);
  for (auto& [k, v] : e.fields.items()) {
    const bool stamp = IsStamp(k);
    std::string key = stamp ? e.ev + "_" + k : k;
    // A field that already has the renamed stamp's name is kept: no line has a key twice.
    if (stamp && e.fields.contains(key)) continue;
    out += ',';
    Append(out, key);
    out += ':';
    Append(out, v);
  }
  out += '}';
  return out;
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
