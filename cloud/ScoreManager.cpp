/*
 * Runs the statistics board: GetScore works out the user's score, then follows a chain of
 * asynchronous requests that stores the user's row, renews the country's totals row when its date
 * is not today's and averages the rows of the countries. Each answer starts the next step, and
 * busy_ keeps a second chain from starting. The chain ends in ShowToUser with new figures or in
 * Failed with the stored ones, and both reach Finished, which lowers busy_. The quiz detail rows
 * go out beside the chain and do not affect its outcome.
 */
#include "cloud/ScoreManager.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "cloud/CloudFailure.h"
#include "languages/LangHelper.h"
#include "platform/local_store.h"
#include "platform/tween.h"
#include "quiz/ScoreNew.h"
#include "store/LocalDBManager.h"

namespace Velapp {

namespace {

// ShowToUser and GetLocalScore index this array by position, so its order must match the values in
// both.
constexpr const char* kStored[] = {"wwwscore",    "countryscore", "doctornumber",
                                   "nursenumber", "totalnumber",  "countrynumber"};

void Show(engine::GameObject* o, bool on) {
  if (o) o->SetActive(on);
}
void Put(engine::Text* t, const std::string& s) {
  if (t) t->SetText(s);
}
// A missing attribute reads as empty text, which ParseNumber rejects, so an incomplete row is
// skipped rather than counted as 0.
std::string ValueOf(const engine::CloudItem& item, const std::string& name) {
  auto it = item.find(name);
  return it == item.end() ? std::string() : it->second;
}
std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}
// Changes ASCII letters alone; the bytes of accented and Chinese characters in UTF-8 lie outside A
// to Z and pass through whole.
std::string Lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}
bool Flag(const char* key) {
  auto& store = engine::LocalStore::Get();
  return store.HasKey(key) && store.GetInt(key) == 1;
}
engine::CloudStatus Partial(const std::string& table, int pages) {
  return {engine::CloudErrorKind::Other, "",
          table + " is larger than " + std::to_string(pages) + " scan answers; the stored figures are shown"};
}

}  // namespace

// Thousands are cut, not rounded: 999 stays 999, 1000 and 1999 both give 1k.
std::string ScoreManager::CountFormat(int64_t n) {
  return n <= 999 ? std::to_string(n) : std::to_string(n / 1000) + "k";
}

std::string ScoreManager::RoleOf(const std::string& speciality) {
  std::string s = Lower(speciality);
  auto says = [&](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return s.find(w) != std::string::npos; });
  };
  // Nurse words are tested first, so a text with both kinds, such as "Enfermería médica", is a
  // Nurse. The stems cover several endings: enfermer matches enfermera and enfermero.
  if (says({"nurse", "enfermer", "护士"})) return "Nurse";
  if (says({"doctor", "physician", "médic", "medic", "医生", "医师", "大夫"})) return "Doctor";
  // Another speciality is kept as written; the totals leave such users out.
  return speciality;
}

std::optional<int32_t> ScoreManager::ParseNumber(const std::string& text) {
  int32_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  // The whole text must be one 32-bit decimal: -3 passes, while 12.5, a leading space or plus, and
  // 3000000000 give nothing.
  if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
  return v;
}

void ScoreManager::GetScore() {
  if (busy_) return;  // the pass under way answers for this tap too
  if (blacsphere) engine::Tweens::MaterialAlpha(*blacsphere, 0.4f, 0.3f);
  tot_score = std::max(0, ScoreNew::Percent(ScoreNew::CorrectAnswers()));
  Put(yourScoreText, std::to_string(tot_score));
  username = LocalDBManager::username();
  email = LocalDBManager::email();
  role = RoleOf(LocalDBManager::speciality());
  usercountry = LocalDBManager::country();
  nowdt = TodayUtc();
  Show(failedUI, false);
  if (email.empty() || usercountry.empty()) {
    engine::Debug::Log("statistics: the profile has no e-mail or country; nothing is sent");
    // GetLocalScore ends in Finished, which opens the board, so the message is put over the stored
    // figures afterwards.
    GetLocalScore();
    Put(failedText, CloudFailure::ProfileIncomplete(LangHelper::InterfaceLanguageNumber()));
    Show(failedUI, true);
    return;
  }
  // Table settings of the scene that the cloud client would refuse.
  if (maxScanPages < 1 || pkOfusersTb.empty() || pkOftotalsTb.empty() || userTableName.empty() ||
      totalTableName.empty())
    return Failed({engine::CloudErrorKind::Other, "",
                   "statistics: the scene's tables need names, key names and at least one scan answer"});
  auto* c = client();
  if (!c) return Failed(NoService());
  // From here each way out must reach Finished, directly or through Failed; otherwise busy_ stays
  // up and later taps do nothing.
  busy_ = true;
  Show(dbLoadingUI, true);
  c->LoadTable(totalTableName, owner(), [this](const engine::CloudStatus& s) {
    if (!s.ok()) return Failed(s);
    GetCountryData();
  });
  // Not awaited: a failure here is logged and leaves the board alone.
  insertQuizDetail();
}

// Chooses among three ways by the country's totals row: none makes a new row, one dated today is
// shown as it is, and an older one is recomputed from the user table.
void ScoreManager::GetCountryData() {
  auto* c = client();
  if (!c) return Failed(NoService());
  c->GetItem(totalTableName, {{pkOftotalsTb, usercountry}}, owner(),
             [this](const engine::CloudStatus& s, const engine::CloudItem& item) {
               if (!s.ok()) return Failed(s);
               if (item.empty()) {
                 insertDataToUserstb();
                 insertNewCountryTo();
                 return;
               }
               for (auto& [name, value] : item)
                 if (Trim(name) == "date" && value == nowdt) return GetTodayResult();
               insertDataToUserstb();
               UpdateTotalTable();
             });
}

void ScoreManager::insertDataToUserstb() {
  // The stored flag holds across runs and the member covers a put still under way, so calling this
  // at several points of the chain sends one row at a time.
  if (Flag("ScoreUploaded") || userRowInFlight_) return;
  PutUserRow(1);
}

// put counts from 1. With userRowPuts at 3, failures of puts 1 and 2 each wait BackoffSeconds(put)
// and try again; a failure of put 3 gives up until the next request.
void ScoreManager::PutUserRow(int put) {
  auto* c = client();
  if (!c) return;
  userRowInFlight_ = true;
  engine::CloudItem row{{pkOfusersTb, email},
                        {"username", username},
                        {"role", role},
                        {"country", usercountry},
                        {"score", std::to_string(tot_score)},
                        {"date", nowdt},
                        {"PhoneSystem", GetPhoneSystem()},
                        {"DeviceModel", GetDeviceModel()},
                        {"DeviceOS", GetDeviceOS()}};
  c->PutItem(userTableName, row, engine::PutCondition::KeyDoesNotExist, pkOfusersTb, owner(),
             [this, put](const engine::CloudStatus& s) {
               // A row that already exists counts as stored: it may be from an earlier put whose
               // answer was lost, and the condition keeps it from being overwritten.
               if (s.ok() || s.kind == engine::CloudErrorKind::ConditionFailed) {
                 userRowInFlight_ = false;
                 engine::LocalStore::Get().SetInt("ScoreUploaded", 1);
                 engine::Debug::Log(s.ok() ? "Insert Successfully" : "Already Registered!");
                 return;
               }
               engine::Debug::LogError(s.Describe());
               auto* c = client();
               if (put >= userRowPuts || !c || !gameObject().activeInHierarchy()) {
                 userRowInFlight_ = false;
                 engine::Debug::Log("statistics: the user row is not stored; the next request tries again");
                 return;
               }
               StartCoroutine(RepeatUserRow(put + 1, c->BackoffSeconds(put)));
             });
}

engine::Routine ScoreManager::RepeatUserRow(int put, double seconds) {
  // Hiding the board ends this routine: the flag must not stay up with nothing in flight.
  struct Lower {
    bool& flag;
    bool done = false;
    ~Lower() {
      if (!done) flag = false;
    }
  } lower{userRowInFlight_};
  // Stopping the routine here destroys its frame with done still false, so the destructor lowers
  // the flag.
  co_await engine::WaitSeconds(seconds);
  lower.done = true;
  PutUserRow(put);
}

void ScoreManager::insertNewCountryTo() {
  auto* c = client();
  if (!c) return Failed(NoService());
  // A nurse with 80 gives score 80, doctor 0, nurse 1; a user of another role gives three zeros.
  bool doctor = role == "Doctor", nurse = role == "Nurse";
  // The row counts what a recomputation would count: the score only of a doctor or a nurse.
  engine::CloudItem row{{pkOftotalsTb, usercountry},
                        {"date", nowdt},
                        {"score", std::to_string(doctor || nurse ? tot_score : 0)},
                        {"doctor", doctor ? "1" : "0"},
                        {"nurse", nurse ? "1" : "0"}};
  c->PutItem(totalTableName, row, engine::PutCondition::KeyDoesNotExist, pkOftotalsTb, owner(),
             [this](const engine::CloudStatus& s) {
               if (s.ok()) {
                 engine::Debug::Log("Insert Successfully");
               } else if (s.kind == engine::CloudErrorKind::ConditionFailed) {
                 engine::Debug::Log("Already Registered!");  // another device made it first
               } else {
                 return Failed(s);
               }
               GetTodayResult();
             });
}

void ScoreManager::UpdateTotalTable() {
  auto* c = client();
  if (!c) return Failed(NoService());
  c->Scan(userTableName, {"role", "score", "country"}, maxScanPages, owner(),
          [this](const engine::CloudStatus& s, const engine::CloudScanResult& r) {
            if (!s.ok()) return Failed(s);
            // Averages over part of the table would be wrong, so nothing is put and the old totals
            // row stays.
            if (!r.complete) return Failed(Partial(userTableName, maxScanPages));
            int64_t sum = 0;
            int doctors = 0, nurses = 0;
            for (auto& item : r.items) {
              if (ValueOf(item, "country") != usercountry) continue;
              std::string itsRole = ValueOf(item, "role");
              bool doctor = itsRole == "Doctor", nurse = itsRole == "Nurse";
              if (!doctor && !nurse) continue;
              auto score = ParseNumber(ValueOf(item, "score"));
              if (!score) {
                engine::Debug::Log("statistics: a user row of " + usercountry + " has no decimal score; skipped");
                continue;
              }
              sum += *score;
              doctors += doctor;
              nurses += nurse;
            }
            // Whole division drops the fraction: 70, 80 and 85 give 235 / 3 = 78. With no doctor
            // or nurse the average is 0.
            int64_t average = doctors + nurses > 0 ? sum / (doctors + nurses) : 0;
            engine::CloudItem row{{pkOftotalsTb, usercountry},
                                  {"date", nowdt},
                                  {"score", std::to_string(average)},
                                  {"doctor", std::to_string(doctors)},
                                  {"nurse", std::to_string(nurses)}};
            // Asked for again because the answer arrives later, when the service may have been
            // taken away.
            auto* c = client();
            if (!c) return Failed(NoService());
            // The figures follow the put, so they never show the country's row of another day.
            c->PutItem(totalTableName, row, engine::PutCondition::None, pkOftotalsTb, owner(),
                       [this](const engine::CloudStatus& s) {
                         if (!s.ok()) return Failed(s);
                         engine::Debug::Log("Insert Successfully");
                         GetTodayResult();
                       });
          });
}

void ScoreManager::GetTodayResult() {
  // Covers the path where today's row already existed, and retries a put that failed earlier in
  // the chain; otherwise the checks make it a no-op.
  insertDataToUserstb();
  auto* c = client();
  if (!c) return Failed(NoService());
  c->Scan(totalTableName, {}, maxScanPages, owner(),
          [this](const engine::CloudStatus& s, const engine::CloudScanResult& r) {
            if (!s.ok()) return Failed(s);
            if (!r.complete) return Failed(Partial(totalTableName, maxScanPages));
            int64_t sum = 0, doctors = 0, nurses = 0;
            int countries = 0, ctrscore = 0;
            for (auto& item : r.items) {
              auto score = ParseNumber(ValueOf(item, "score"));
              auto doctor = ParseNumber(ValueOf(item, "doctor"));
              auto nurse = ParseNumber(ValueOf(item, "nurse"));
              // One bad figure drops the whole row, so countries, sum and headcounts stay in step.
              if (!score || !doctor || !nurse || *doctor < 0 || *nurse < 0) {
                engine::Debug::Log("statistics: the totals row of \"" + ValueOf(item, pkOftotalsTb) +
                                   "\" has a figure that is not a decimal count; skipped");
                continue;
              }
              ++countries;
              sum += *score;
              doctors += *doctor;
              nurses += *nurse;
              // Stays 0 when the user's country has no readable row.
              if (ValueOf(item, pkOftotalsTb) == usercountry) ctrscore = *score;
            }
            // A mean of the countries' averages, not weighted by users: 80 from one country and 60
            // from another give 70 whatever their sizes.
            int world = countries > 0 ? static_cast<int>(sum / countries) : 0;
            ShowToUser(world, ctrscore, Clamp32(doctors), Clamp32(nurses), countries);
          });
}

void ScoreManager::ShowToUser(int wwwscore, int ctrscore, int mdcount, int nrcount, int ctrnumber) {
  // Added in 64 bits, since two counts near the 32-bit limit would overflow an int, then cut to
  // that limit.
  int total = Clamp32(int64_t{mdcount} + nrcount);
  Put(worldText, std::to_string(wwwscore));
  Put(countryText, std::to_string(ctrscore));
  Put(doctorText, CountFormat(mdcount));
  Put(nurseText, CountFormat(nrcount));
  Put(totalText, CountFormat(total));
  Put(countryNumberText, std::to_string(ctrnumber));
  auto& store = engine::LocalStore::Get();
  const int values[] = {wwwscore, ctrscore, mdcount, nrcount, total, ctrnumber};
  for (int i = 0; i < 6; ++i) store.SetInt(kStored[i], values[i]);
  Show(failedUI, false);
  Finished();
}

bool ScoreManager::GetLocalScore() {
  auto& store = engine::LocalStore::Get();
  int v[6];
  bool any = false;
  for (int i = 0; i < 6; ++i) {
    // -1 marks a figure not stored and is shown as xx. any tells Failed whether there are earlier
    // figures to speak of.
    v[i] = store.GetInt(kStored[i], -1);
    any = any || v[i] != -1;
  }
  auto full = [](int n) { return n == -1 ? std::string("xx") : std::to_string(n); };
  auto count = [](int n) { return n == -1 ? std::string("xx") : CountFormat(n); };
  Put(worldText, full(v[0]));
  Put(countryText, full(v[1]));
  Put(doctorText, count(v[2]));
  Put(nurseText, count(v[3]));
  Put(totalText, count(v[4]));
  Put(countryNumberText, full(v[5]));
  Finished();
  return any;
}

void ScoreManager::Finished() {
  busy_ = false;
  Show(dbLoadingUI, false);
  Show(scoreboard, true);
}

void ScoreManager::Failed(const engine::CloudStatus& status) {
  engine::Debug::LogError(status.Describe());
  // GetLocalScore comes first: it closes the request, and its result picks the wording.
  const bool kept = GetLocalScore();
  Put(failedText, CloudFailure::StatisticsNotLoaded(status.kind, LangHelper::InterfaceLanguageNumber(), kept));
  Show(failedUI, true);
}

// Sends two rows to two tables, questions 1 to 4 in the first and 5 to 7 in the second. Bits 1 and
// 2 of quizDetailsStored_ record which is stored, and QuizDetailUploaded is set when both are.
void ScoreManager::insertQuizDetail() {
  if (Flag("QuizDetailUploaded") || quizDetailsInFlight_) return;
  auto* c = client();
  if (!c) return;
  engine::CloudItem first{{"UserID", email}, {"QUIZDATETIME", nowdt}};
  engine::CloudItem second = first;
  for (int q = 1; q <= 7; ++q)
    for (const char* part : {"ANSWER", "TIME", "SCORE"})
      (q <= 4 ? first : second)["QUIZ" + std::to_string(q) + part] = "5";
  quizDetailsInFlight_ = true;
  // Shared by both callbacks; whichever answers last lowers the in-flight flag. If the first row
  // was stored before and the second failed, the next call sends the second alone: the skipped one
  // takes pending from 2 to 1 and the answer takes it to 0.
  auto pending = std::make_shared<int>(2);
  auto done = [this, pending](int bit) {
    return [this, pending, bit](const engine::CloudStatus& s) {
      if (s.ok()) {
        quizDetailsStored_ |= bit;
        engine::Debug::Log("Insert Successfully");
        if (quizDetailsStored_ == 3) engine::LocalStore::Get().SetInt("QuizDetailUploaded", 1);
      } else {
        engine::Debug::LogError(s.Describe());
      }
      if (--*pending == 0) quizDetailsInFlight_ = false;
    };
  };
  if (!(quizDetailsStored_ & 1))
    c->PutItem(quizDetailTableName, first, engine::PutCondition::None, "UserID", owner(), done(1));
  else
    --*pending;
  if (!(quizDetailsStored_ & 2))
    c->PutItem(quizDetailTableName2, second, engine::PutCondition::None, "UserID", owner(), done(2));
  else
    --*pending;
}

void ScoreManager::Bind(engine::ClassBuilder<ScoreManager>& c) {
  using S = ScoreManager;
  c.Base("CloudTableBase");
  // Among these settings are the table and key names that GetScore checks before its first
  // request.
  c.Field("scoreboard", &S::scoreboard)
      .Field("dbLoadingUI", &S::dbLoadingUI)
      .Field("blacsphere", &S::blacsphere)
      .Field("worldText", &S::worldText)
      .Field("countryText", &S::countryText)
      .Field("doctorText", &S::doctorText)
      .Field("nurseText", &S::nurseText)
      .Field("totalText", &S::totalText)
      .Field("countryNumberText", &S::countryNumberText)
      .Field("yourScoreText", &S::yourScoreText)
      .Field("failedUI", &S::failedUI)
      .Field("failedText", &S::failedText)
      .Field("totalTableName", &S::totalTableName)
      .Field("quizDetailTableName", &S::quizDetailTableName)
      .Field("quizDetailTableName2", &S::quizDetailTableName2)
      .Field("pkOftotalsTb", &S::pkOftotalsTb)
      .Field("pkOfusersTb", &S::pkOfusersTb)
      .Field("maxScanPages", &S::maxScanPages)
      .Field("userRowPuts", &S::userRowPuts);
  c.Operation("GetScore", &S::GetScore);
}

}  // namespace Velapp

ENGINE_REGISTER_COMPONENT(Velapp::ScoreManager, "ScoreManager")
