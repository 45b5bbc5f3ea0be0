#pragma once
// The single-choice quiz: one answer among at most five toggles, confirmed with the validate
// button; records the answer's letter and whether it was right, shows the feedback marks, then
// the resume buttons (a segment, another panel, the feedback video, or by the answer's
// correctness one of the last two).
//
// The answer that counts for a resume button is the one validated, whatever the toggles show
// afterwards.
#include <string>
#include <vector>

#include "platform/widgets.h"
#include "quiz/QuizBase.h"

class QuizYn : public QuizBase {
 public:
  // "XABCDE": at most five answers, counted from 1.
  static constexpr int kMaxAnswers = 5;

  engine::Ref<engine::GameObject> validateBtn;
  int correctanswer = 1;
  std::vector<engine::Ref<engine::GameObject>> fbmkgos;
  engine::Ref<engine::GameObject> fbvp;
  std::vector<engine::Ref<engine::Toggle>> btnGroups;

  void Start() override;
  void TextAnswer(int chosenNumber);
  void onValidateButton_Tap();
  void onResumeBtn_Quiz(engine::GameObject* quiz);
  void onResumeBtn_Feedback(int videonnum);
  void onResumeBtn_Fb_Validation(int videonnum);
  void resetQuiz() override;

  static std::string getStringFromNumber(int num);
  int selected() const { return selectedAnswer; }

  static void Bind(engine::ClassBuilder<QuizYn>& c);

 protected:
  void Clean() override;

 private:
  void SwitchAllOff();
  void ShowMarks(bool on);
  engine::Routine ShowResumeBtn();
  int selectedAnswer = -1;
  int validatedAnswer_ = -1;  // the answer recorded, for the resume buttons
};
