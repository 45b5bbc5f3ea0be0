/*
 * Converts a DateTime to and from text and a count of seconds, leaving the calendar arithmetic to
 * std::chrono. Parse checks layout, digits and ranges before it writes its result; the epoch
 * conversions check no ranges and apply no time zone.
 */
#include "platform/device/date_time.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace engine {

namespace {

// Takes digits only, so a sign or a space inside a field makes the whole date fail.
bool ReadInt(std::string_view s, size_t pos, size_t len, int& out) {
  if (pos + len > s.size()) return false;
  for (size_t i = pos; i < pos + len; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  std::from_chars(s.data() + pos, s.data() + pos + len, out);
  return true;
}

void Append(std::string& out, int v, int width) {
  char buf[16];
  // The width is a minimum: 7 in width 2 becomes "07", while a longer number keeps all its digits.
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  out += buf;
}

}  // namespace

std::string DateTime::Format(std::string_view p) const {
  std::string out;
  for (size_t i = 0; i < p.size();) {
    auto at = [&](std::string_view tok) { return p.substr(i, tok.size()) == tok; };
    if (at("yyyy"))
      Append(out, year, 4), i += 4;
    else if (at("MM"))
      Append(out, month, 2), i += 2;
    else if (at("dd"))
      Append(out, day, 2), i += 2;
    else if (at("HH"))
      Append(out, hour, 2), i += 2;
    else if (at("mm"))
      Append(out, minute, 2), i += 2;
    else if (at("ss"))
      Append(out, second, 2), i += 2;
    else
      out += p[i++];
  }
  return out;
}

bool DateTime::Parse(std::string_view s, DateTime& out) {
  // The length test has to come first: the separators below are read by index, up to s[13],
  // without a bounds check.
  if (s.size() != 16 && s.size() != 19) return false;
  if (s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':') return false;
  DateTime d;
  if (!ReadInt(s, 0, 4, d.year) || !ReadInt(s, 5, 2, d.month) || !ReadInt(s, 8, 2, d.day) ||
      !ReadInt(s, 11, 2, d.hour) || !ReadInt(s, 14, 2, d.minute))
    return false;
  if (s.size() == 19 && (s[16] != ':' || !ReadInt(s, 17, 2, d.second))) return false;
  namespace c = std::chrono;
  c::year_month_day ymd{c::year{d.year}, c::month{static_cast<unsigned>(d.month)},
                        c::day{static_cast<unsigned>(d.day)}};
  // ok() knows month lengths and leap years: 2023-02-29 is refused, 2024-02-29 passes.
  if (!ymd.ok() || d.hour > 23 || d.minute > 59 || d.second > 59) return false;
  out = d;
  return true;
}

int64_t DateTime::ToEpochSeconds() const {
  namespace c = std::chrono;
  c::sys_days days{
      c::year_month_day{c::year{year}, c::month{static_cast<unsigned>(month)}, c::day{static_cast<unsigned>(day)}}};
  return static_cast<int64_t>(days.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second;
}

DateTime DateTime::FromEpochSeconds(int64_t s) {
  namespace c = std::chrono;
  // Rounds down to whole days so that rem stays within 0 to 86399. For s = -1, days is -((1 +
  // 86399) / 86400) = -1 and rem is 86399, which gives 1969-12-31 23:59:59; plain division would
  // give day 0 and a negative time.
  int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
  int64_t rem = s - days * 86400;
  c::year_month_day ymd{c::sys_days{c::days{days}}};
  DateTime d;
  d.year = static_cast<int>(ymd.year());
  d.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  d.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  d.hour = static_cast<int>(rem / 3600);
  d.minute = static_cast<int>(rem % 3600 / 60);
  d.second = static_cast<int>(rem % 60);
  return d;
}

}  // namespace engine
