#pragma once
// The statistics board: the world score, the user's country score, the numbers of doctors and
// nurses, the number of countries and the user's own score, from the user table and the country
// totals table. A country's row is recomputed from the user table by the first request of the
// day from that country. When the cloud cannot be reached, or gives figures that would be
// partial, the board shows the figures stored from the last successful display ("xx" for none).
//
// Every cloud write is skipped while the profile lacks an e-mail or a country. The user row and
// a new country row are put only where none exists, so two devices or two taps never replace
// them; a user row put that fails is repeated a few times, paced as the client paces retries.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/CloudTableBase.h"
#include "platform/widgets.h"

namespace Velapp {

class ScoreManager : public CloudTableBase {
 public:
  engine::GameObject* scoreboard = nullptr;
  engine::GameObject* dbLoadingUI = nullptr;
  engine::GameObject* blacsphere = nullptr;
  engine::Text* worldText = nullptr;
  engine::Text* countryText = nullptr;
  engine::Text* doctorText = nullptr;
  engine::Text* nurseText = nullptr;
  engine::Text* totalText = nullptr;
  engine::Text* countryNumberText = nullptr;
  engine::Text* yourScoreText = nullptr;
  // Optional: shown on the board with its text when the figures could not be brought up to
  // date; its retry button is bound to GetScore.
  engine::GameObject* failedUI = nullptr;
  engine::Text* failedText = nullptr;

  std::string totalTableName = "totals";
  std::string quizDetailTableName = "quizdetails";
  std::string quizDetailTableName2 = "quizdetails2";
  std::string pkOftotalsTb = "country";
  std::string pkOfusersTb = "email";
  // Scan answers read at most; a table larger than that is not summed as if it were whole.
  int maxScanPages = 100;
  // Puts of the user row in one request, the first included.
  int userRowPuts = 3;

  void GetScore();
  void ShowToUser(int wwwscore, int ctrscore, int mdcount, int nrcount, int ctrnumber);
  // False when no figure was ever stored (every text shows "xx").
  bool GetLocalScore();

  std::string GetDeviceOS() const { return DeviceOS(); }
  std::string GetDeviceModel() const { return DeviceModel(); }
  std::string GetPhoneSystem() const { return "Android"; }

  // 999 shows 999; 1000 to 1999 show 1k.
  static std::string CountFormat(int64_t n);
  // "Doctor" or "Nurse" when the speciality as typed says so (in any interface language), else
  // the speciality itself, which the statistics count as neither.
  static std::string RoleOf(const std::string& speciality);
  // A decimal integer and nothing else; none for anything else (the row is then skipped).
  static std::optional<int32_t> ParseNumber(const std::string& text);
  // A request is under way (the loading indicator is up).
  bool busy() const { return busy_; }

  static void Bind(engine::ClassBuilder<ScoreManager>& c);

 private:
  void GetCountryData();
  void insertDataToUserstb();
  void PutUserRow(int put);
  engine::Routine RepeatUserRow(int put, double seconds);
  void insertNewCountryTo();
  void UpdateTotalTable();
  void GetTodayResult();
  void insertQuizDetail();
  // Logs, fills the board from the stored figures and shows the message.
  void Failed(const engine::CloudStatus& status);
  void Finished();

  std::string userTableName = "users2";
  std::string usercountry, username, email, role;
  int tot_score = 0;
  std::string nowdt;
  bool busy_ = false;
  bool userRowInFlight_ = false;
  // Which of the two quiz detail rows this run has stored (bits 1 and 2).
  int quizDetailsStored_ = 0;
  bool quizDetailsInFlight_ = false;
};

}  // namespace Velapp
