#pragma once
// The keys of the local store: the name of each member, exactly as declared, is its key.
#include <string_view>

enum class LocalDB {
  USERNAME,
  LASTNAME,
  EMAIL,
  SPECIALITY,
  COUNTRY,
  APP_REGISTRO_DATE,
  DEVICELOCALE,
  SAVEDLANGUAGE,
  GUIDESHOWNUM,
  CV_DIRECTO_CONTENT,
  SAVED_VIDEO_NUMBER,
  IS_SUBTITLE_ON,
  CONTENT_COMPLETED,
  Q1H,
  Q2H,
  Q3,
  Q4,
  Q5,
  Q61,
  Q62,
  Q63,
  Q7H,
  Q8H,
  TOTOAL_POINT,
  END_DATE,
  MOBILE,
  SO,
  IOS_ANDROID,
  Tip_Visit_Num,
  Tips_Enabled,
  Is_Already_Visited_VR,
  PROGRESSED_VIDEO_NUM,
};

inline constexpr int kLocalDBCount = static_cast<int>(LocalDB::PROGRESSED_VIDEO_NUM) + 1;

// The store key of a member ("USERNAME", "Tip_Visit_Num"); empty for a value that is no member.
std::string_view LocalDBKey(LocalDB member);
