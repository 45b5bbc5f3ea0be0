#pragma once
// The content end: marks the content completed, shows the score board of the six scored
// questions and uploads one results row with the profile and every answer to the results table.
// A user has one row: the first upload that succeeds; it is put only when no row has the key, so
// two devices or two taps never replace it, and only once the content is completed, so a board
// opened earlier never stores partial answers.
#include <memory>
#include <string>
#include <vector>

#include "cloud/CloudTableBase.h"
#include "platform/widgets.h"
#include "store/LocalDB.h"

class ScoreNew : public CloudTableBase {
 public:
  engine::GameObject* ScoreBoardUI = nullptr;
  engine::Text* ScoreText = nullptr;
  engine::Text* ctext = nullptr;
  engine::Text* ictext = nullptr;
  engine::GameObject* closeBtn = nullptr;
  // Positions 1 to 6; position 0 is not used.
  std::vector<engine::GameObject*> correctAnswerBars;
  std::vector<engine::GameObject*> IncorrectAnswerBars;
  engine::GameObject* ScoreBtn = nullptr;
  // Optional: shown on the board with its text when the results row could not be stored; its
  // retry button is bound to RetryUpload, and the board's close button goes on without.
  engine::GameObject* uploadFailedUI = nullptr;
  engine::Text* uploadFailedText = nullptr;

  static constexpr const char* ANSWERstr = "XABCDEFGHIJKLMNOPQRSTU";
  static constexpr const char* pkOfdvkTb = "email";

  void Start() override;
  void ContentEnd();
  void GetScoreBoard();
  // The upload alone, from the failure message's retry button.
  void RetryUpload();
  void Get_Result(bool scenchk);
  void DisplayResult();
  void CW_Result(LocalDB localDB, int qnum);
  bool IsContentCompleted() const;

  static std::string ChosenQAnswer(LocalDB localDB);
  static std::string ChosenHotAnswer(LocalDB localDB);
  // Correct scored answers (0 to 6) and their percentage as the board shows it.
  static int CorrectAnswers();
  static int Percent(int correct);
  std::string GetDeviceOS() const { return DeviceOS(); }
  std::string GetDeviceModel() const { return DeviceModel(); }
  std::string GetPhoneSystem() const { return "ANDROID"; }

  int totalPoint = 0;
  bool uploading() const { return uploading_; }

  static void Bind(engine::ClassBuilder<ScoreNew>& c);

 private:
  void LoadTableByName();
  void DVKTableCheck();
  void InsertUserTodvk();
  void UploadEnded();
  void UploadFailed(const engine::CloudStatus& status);
  engine::Routine ShowCloseButton();

  std::string dvktbname = "dvktb";
  bool uploading_ = false;
};
