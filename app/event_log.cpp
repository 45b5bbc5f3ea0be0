#include "app/event_log.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ward360::app {

bool EventLog::IsSecretField(std::string_view key) {
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  for (std::string_view word :
       {"secret", "token", "password", "credential", "authorization", "session_key", "access_key"})
    if (std::search(key.begin(), key.end(), word.begin(), word.end(), [&](char a, char b) { return lower(a) == b; }) !=
        key.end())
      return true;
  return false;
}

std::string EventLog::WithoutAddressCredentials(std::string text) {
  // "scheme://user:password@host/..." -> "scheme://[redacted]@host/...", wherever it appears.
  for (size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
    size_t start = at + 3;
    size_t end = text.find_first_of("/?#\"' \t\r\n", start);
    if (end == std::string::npos) end = text.size();
    size_t sign = text.rfind('@', end == 0 ? 0 : end - 1);
    if (sign == std::string::npos || sign < start || sign >= end) continue;
    text.replace(start, sign - start, "[redacted]");
  }
  return text;
}

namespace {
void RedactAddresses(nlohmann::ordered_json& v) {
  if (v.is_string()) {
    if (v.get_ref<const std::string&>().find('@') != std::string::npos)
      v = EventLog::WithoutAddressCredentials(v.get<std::string>());
  } else if (v.is_structured()) {
    for (auto& item : v) RedactAddresses(item);
  }
}
}  // namespace

void EventLog::OnTrace(std::string_view ev, const std::vector<engine::TraceField>& fields) {
  Event e;
  e.ev = ev;
  for (auto& f : fields) {
    auto& slot = e.fields[f.key];
    std::visit(
        [&](auto&& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::nullptr_t>)
            slot = nullptr;
          else if constexpr (std::is_same_v<V, double>)
            slot = std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
          else
            slot = v;
        },
        f.value);
  }
  Publish(std::move(e));
}

void EventLog::Record(std::string ev, nlohmann::ordered_json fields) {
  Event e;
  e.ev = std::move(ev);
  if (fields.is_object()) e.fields = std::move(fields);
  Publish(std::move(e));
}

void EventLog::Publish(Event e) {
  if (engine::Runtime::Exists()) {
    auto& rt = engine::Runtime::Current();
    e.t = std::round(rt.time() * 1000.0) / 1000.0;
    e.frame = rt.frameCount();
  }
  for (auto& [k, v] : e.fields.items()) {
    if (IsSecretField(k))
      v = "[redacted]";
    else
      RedactAddresses(v);
  }
  for (auto& l : listeners_) l(e);
  if (e.ev == "progress") return;
  byKind_[e.ev].push_back(events_.size());
  events_.push_back(std::move(e));
}

std::vector<const Event*> EventLog::OfKind(std::string_view ev) const {
  std::vector<const Event*> out;
  auto it = byKind_.find(ev);
  if (it == byKind_.end()) return out;
  for (size_t i : it->second) out.push_back(&events_[i]);
  return out;
}

}  // namespace ward360::app
