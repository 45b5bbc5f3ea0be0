#pragma once
// A calendar date and time of day, as the system writes dates ("yyyy-MM-dd HH:mm").
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

struct DateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;

  // Tokens yyyy, MM, dd, HH, mm, ss; every other character is copied.
  std::string Format(std::string_view pattern = "yyyy-MM-dd HH:mm") const;
  // "yyyy-MM-dd HH:mm" or "yyyy-MM-dd HH:mm:ss"; false (out untouched) for anything else,
  // including dates that do not exist.
  static bool Parse(std::string_view text, DateTime& out);
  // Seconds since 1970-01-01 00:00:00 of this calendar time, and back.
  int64_t ToEpochSeconds() const;
  static DateTime FromEpochSeconds(int64_t s);

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace engine
