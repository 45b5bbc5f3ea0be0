/*
 * Reads and writes the user's profile, counters and quiz answers in the one process-wide local
 * store, and keeps no state of its own. Both StoreChosenAnswer overloads pass the same gates in
 * order: the content must not be completed, the key must suit the kind of answer, and only then is
 * anything written. A refused answer is reported through CustomDebug alone, so the caller gets no
 * sign of it.
 */
#include "store/LocalDBManager.h"

#include <cstdint>

#include "launch/CustomDebug.h"
#include "platform/device.h"
#include "platform/local_store.h"

namespace {

engine::LocalStore& Store() { return engine::LocalStore::Get(); }

// An owned string, needed where a suffix such as "A" or a message is joined to the key; plain
// lookups pass the view.
std::string Key(LocalDB member) { return std::string(LocalDBKey(member)); }

// Once any content has reached its end, answers are frozen for good.
bool ContentCompleted() {
  // Only a stored 1 counts as completed; an absent key or another number leaves answers open.
  auto key = LocalDBKey(LocalDB::CONTENT_COMPLETED);
  return Store().HasKey(key) && Store().GetInt(key, 0) == 1;
}

constexpr const char* kAnswersFrozen = "Content already finished. You cannot save the selected number";

}  // namespace

std::string LocalDBManager::regdate() {
  auto key = LocalDBKey(LocalDB::APP_REGISTRO_DATE);
  return Store().HasKey(key) ? Store().GetString(key, "") : "NONE";
}
std::string LocalDBManager::username() { return Store().GetString(LocalDBKey(LocalDB::USERNAME), ""); }
std::string LocalDBManager::lastname() { return Store().GetString(LocalDBKey(LocalDB::LASTNAME), ""); }
std::string LocalDBManager::email() { return Store().GetString(LocalDBKey(LocalDB::EMAIL), ""); }
std::string LocalDBManager::country() { return Store().GetString(LocalDBKey(LocalDB::COUNTRY), ""); }
std::string LocalDBManager::speciality() { return Store().GetString(LocalDBKey(LocalDB::SPECIALITY), ""); }
int LocalDBManager::guideOpendNum() { return Store().GetInt(LocalDBKey(LocalDB::GUIDESHOWNUM), 0); }
int LocalDBManager::sceneMenuNum() { return Store().GetInt(LocalDBKey(LocalDB::PROGRESSED_VIDEO_NUM), 0); }

void LocalDBManager::StoreRegistroInfos(std::string_view username, std::string_view lastname, std::string_view email,
                                        std::string_view country, std::string_view speciality) {
  Store().SetString(LocalDBKey(LocalDB::USERNAME), username);
  Store().SetString(LocalDBKey(LocalDB::LASTNAME), lastname);
  Store().SetString(LocalDBKey(LocalDB::EMAIL), email);
  Store().SetString(LocalDBKey(LocalDB::COUNTRY), country);
  Store().SetString(LocalDBKey(LocalDB::SPECIALITY), speciality);
}

void LocalDBManager::StoreGuideOpenedNumber() {
  auto key = LocalDBKey(LocalDB::GUIDESHOWNUM);
  // 2147483647 becomes -2147483648 here, where a signed addition would be undefined behaviour.
  uint32_t n = static_cast<uint32_t>(Store().GetInt(key, 0)) + 1u;  // wraps rather than overflows
  Store().SetInt(key, static_cast<int32_t>(n));
}

void LocalDBManager::StoreRegistroDate() {
  auto key = LocalDBKey(LocalDB::APP_REGISTRO_DATE);
  if (Store().HasKey(key)) {
    std::string stored = Store().GetString(key, "");
    // A value of the other type reads as empty text, so it is replaced like one.
    if (!stored.empty() && stored != "NONE") return;
  }
  Store().SetString(key, engine::LocalNow().Format("yyyy-MM-dd HH:mm"));
}

// The keys the results row reads answers from; a quiz set to any other key (the profile's, say)
// would overwrite what is stored there.
bool LocalDBManager::IsAnswerSetKey(LocalDB k) {
  return k == LocalDB::Q1H || k == LocalDB::Q2H || k == LocalDB::Q7H || k == LocalDB::Q8H;
}
bool LocalDBManager::IsTextAnswerKey(LocalDB k) {
  return k == LocalDB::Q3 || k == LocalDB::Q4 || k == LocalDB::Q5 || k == LocalDB::Q61 || k == LocalDB::Q62 ||
         k == LocalDB::Q63;
}

void LocalDBManager::StoreChosenAnswer(LocalDB localDB, int ansnum) {
  if (ContentCompleted()) {
    CustomDebug::Debug(kAnswersFrozen);
    return;
  }
  // Text keys are refused too: an integer under Q3, say, would take the place of the answer's
  // text.
  if (!IsAnswerSetKey(localDB)) {
    CustomDebug::Debug(Key(localDB) + " holds no answer set; nothing is saved");
    return;
  }
  // The results row reports bits 0 to 9: another number would be stored where no one reads it,
  // or (taken modulo 32) as a different answer.
  if (ansnum < 0 || ansnum > 9) {
    CustomDebug::Debug("Answer " + std::to_string(ansnum) + " is not one of the answers 0 to 9; nothing is saved");
    return;
  }
  std::string key = Key(localDB);
  // One bit per answer, so the order of taps is lost and repeats change nothing: answer 0 stores
  // 1, answer 3 then makes it 1 | 8 = 9, and a second 3 writes 9 again.
  uint32_t current = static_cast<uint32_t>(Store().GetInt(key, 0));
  uint32_t bit = 1u << static_cast<uint32_t>(ansnum);
  if ((current & bit) == 0)
    current |= bit;
  else
    CustomDebug::Debug("This answer is already saved");
  auto value = static_cast<int32_t>(current);
  Store().SetInt(key, value);
  CustomDebug::Debug("Vel Score " + key + " Hotspot " + std::to_string(value));
}

void LocalDBManager::StoreChosenAnswer(LocalDB localDB, std::string_view answerstr, bool isCorrect) {
  CustomDebug::Debug("Order Quiz" + std::string(answerstr));
  if (ContentCompleted()) {
    CustomDebug::Debug(kAnswersFrozen);
    return;
  }
  if (!IsTextAnswerKey(localDB)) {
    CustomDebug::Debug(Key(localDB) + " holds no text answer; nothing is saved");
    return;
  }
  std::string key = Key(localDB);
  // Two entries make up one answer: for Q3 the text goes under "Q3" and 1 or 0 under "Q3A". Both
  // are overwritten each time, so the flag belongs to the latest text.
  Store().SetString(key, answerstr);
  Store().SetInt(key + "A", isCorrect ? 1 : 0);
  CustomDebug::Debug("Vel Score " + key + " Answerstr " + std::string(answerstr));
  CustomDebug::Debug("Vel Score " + key + " Answer " + (isCorrect ? "True" : "False"));
}

// The two lists must cover the keys that StoreChosenAnswer accepts, or an old answer would survive
// the reset. CONTENT_COMPLETED is left alone, so after completion the deleted answers cannot be
// recorded again.
void LocalDBManager::InitQAS() {
  for (LocalDB m : {LocalDB::Q1H, LocalDB::Q2H, LocalDB::Q3, LocalDB::Q4, LocalDB::Q5, LocalDB::Q61, LocalDB::Q62,
                    LocalDB::Q63, LocalDB::Q7H, LocalDB::Q8H})
    Store().DeleteKey(LocalDBKey(m));
  for (LocalDB m : {LocalDB::Q3, LocalDB::Q4, LocalDB::Q5, LocalDB::Q61, LocalDB::Q62, LocalDB::Q63})
    Store().DeleteKey(Key(m) + "A");
}

void LocalDBManager::Save_Progressed_Video_Num(int num) {
  auto key = LocalDBKey(LocalDB::PROGRESSED_VIDEO_NUM);
  // The HasKey test lets a first call store 0 or less; without it the default 0 would already
  // count as reached and no key would be written.
  if (Store().HasKey(key) && Store().GetInt(key, 0) >= num) return;
  Store().SetInt(key, num);
}
