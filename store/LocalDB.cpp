/*
 * Turns LocalDB members into store key names through one table, and registers those names at
 * static initialization so that scene data can refer to a member.
 */
#include "store/LocalDB.h"

#include <array>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace {

// Indexed by the enum's value, so the order must follow LocalDB: two swapped names would exchange
// their stored data, and a missing one still compiles but leaves the last key empty.
constexpr std::array<std::string_view, kLocalDBCount> kNames = {
    "USERNAME",     "LASTNAME",      "EMAIL",         "SPECIALITY",     "COUNTRY",
    "APP_REGISTRO_DATE", "DEVICELOCALE", "SAVEDLANGUAGE", "GUIDESHOWNUM", "CV_DIRECTO_CONTENT",
    "SAVED_VIDEO_NUMBER", "IS_SUBTITLE_ON", "CONTENT_COMPLETED", "Q1H",    "Q2H",
    "Q3",           "Q4",            "Q5",            "Q61",            "Q62",
    "Q63",          "Q7H",           "Q8H",           "TOTOAL_POINT",   "END_DATE",
    "MOBILE",       "SO",            "IOS_ANDROID",   "Tip_Visit_Num",  "Tips_Enabled",
    "Is_Already_Visited_VR", "PROGRESSED_VIDEO_NUM",
};

// Scenes name the answer key of each quiz by member name.
[[maybe_unused]] const bool registered = [] {
  engine::RegisterEnum<LocalDB>("LocalDB", std::vector<std::string>(kNames.begin(), kNames.end()));
  return true;
}();

}  // namespace

std::string_view LocalDBKey(LocalDB member) {
  auto i = static_cast<int>(member);
  return i >= 0 && i < kLocalDBCount ? kNames[static_cast<size_t>(i)] : std::string_view();
}
