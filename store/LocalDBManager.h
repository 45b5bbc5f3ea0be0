#pragma once
// The static accessor class of the local store: the profile, the guide counter, the progress
// counter and the recording of quiz answers. Every operation runs at once against the installed
// store.
#include <string>
#include <string_view>

#include "store/LocalDB.h"

class LocalDBManager {
 public:
  LocalDBManager() = delete;

  // The registration date, or "NONE" before the profile form was first accepted.
  static std::string regdate();
  static std::string username();
  static std::string lastname();
  static std::string email();
  static std::string country();
  static std::string speciality();
  static int guideOpendNum();
  // The highest video reached (PROGRESSED_VIDEO_NUM), 0 when none.
  static int sceneMenuNum();

  static void StoreRegistroInfos(std::string_view username, std::string_view lastname, std::string_view email,
                                 std::string_view country, std::string_view speciality);
  static void StoreGuideOpenedNumber();
  // Writes the local date and time unless a real date is already stored: the first acceptance
  // of the form counts.
  static void StoreRegistroDate();
  // Answer sets: sets bit ansnum of the integer under localDB; only answers 0 to 9 are recorded.
  static void StoreChosenAnswer(LocalDB localDB, int ansnum);
  // Text answers: the last answer counts; its correctness goes under the key followed by "A".
  static void StoreChosenAnswer(LocalDB localDB, std::string_view answerstr, bool isCorrect);
  // The keys each kind of answer may be stored under: the hotspot and video-answer sets
  // (Q1H, Q2H, Q7H, Q8H) and the text answers (Q3 to Q63).
  static bool IsAnswerSetKey(LocalDB localDB);
  static bool IsTextAnswerKey(LocalDB localDB);
  // Deletes every answer and correctness key; a completed content stays completed.
  static void InitQAS();
  // Raises PROGRESSED_VIDEO_NUM to num; it never goes down.
  static void Save_Progressed_Video_Num(int num);
};
