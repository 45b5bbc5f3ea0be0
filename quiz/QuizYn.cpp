/*
 * Takes one toggle choice, records it on validation and picks the way on. The toggle listeners set
 * in Start feed TextAnswer, which keeps selectedAnswer; onValidateButton_Tap copies it to
 * validatedAnswer_, stores it and starts ShowResumeBtn. Toggles count from 0 and answers from 1,
 * with -1 for none. The resume handlers share one hand-over latch, so the first tap decides where
 * the panel leads.
 */
#include "quiz/QuizYn.h"

#include "platform/tween.h"
#include "playback/VideoManager.h"
#include "quiz/AnswerToggles.h"
#include "store/LocalDBManager.h"

// The "X" fills index 0: 1 gives "A", 5 gives "E", and 0 or 6 gives an empty string.
std::string QuizYn::getStringFromNumber(int num) {
  static const std::string letters = "XABCDE";
  if (num < 1 || num > kMaxAnswers) return "";
  return letters.substr(static_cast<size_t>(num), 1);
}

void QuizYn::Start() {
  ListenToAnswerToggles(
      *this, btnGroups, [this](int i) { TextAnswer(i); }, [this] { selectedAnswer = -1; });
}

void QuizYn::TextAnswer(int chosenNumber) {
  if (chosenNumber < 0 || chosenNumber >= static_cast<int>(btnGroups.size()) || chosenNumber >= kMaxAnswers) {
    LogError("answer " + std::to_string(chosenNumber) + " is not one of its " + std::to_string(btnGroups.size()) +
             " answers");
    return;
  }
  // The others go off first (their listeners clear the selection), then the new one counts.
  for (size_t i = 0; i < btnGroups.size(); ++i)
    if (static_cast<int>(i) != chosenNumber && btnGroups[i] && btnGroups[i]->isOn()) btnGroups[i]->SetIsOn(false);
  // Toggle 2 becomes answer 3, which is stored as "C".
  selectedAnswer = chosenNumber + 1;
  if (validateBtn) {
    validateBtn->SetActive(true);
    engine::Tweens::UiAlpha(*validateBtn, 1, 0.5f);
  }
}

void QuizYn::ShowMarks(bool on) {
  for (auto& m : fbmkgos)
    if (m) m->SetActive(on);
}

void QuizYn::onValidateButton_Tap() {
  if (selectedAnswer == -1 || shielded()) return;
  SetShield(true);
  ShowMarks(true);
  validatedAnswer_ = selectedAnswer;
  LocalDBManager::StoreChosenAnswer(quiz, getStringFromNumber(validatedAnswer_), validatedAnswer_ == correctanswer);
  (void)StartCoroutine(ShowResumeBtn());
}

// The resume buttons appear 1.5 s after the tap: the 0.5 s fade, then 1 s more.
engine::Routine QuizYn::ShowResumeBtn() {
  if (validateBtn) engine::Tweens::UiAlpha(*validateBtn, 0, 0.5f);
  co_await engine::WaitSeconds(0.5);
  if (validateBtn) validateBtn->SetActive(false);
  co_await engine::WaitSeconds(1);
  ShowResumeButtons();
}

void QuizYn::onResumeBtn_Quiz(engine::GameObject* next) {
  if (BeginHandOver()) (void)StartCoroutine(NextvScene(next));
}

void QuizYn::onResumeBtn_Feedback(int videonnum) {
  if (BeginHandOver()) (void)StartCoroutine(FeedbackScene(fbvp, videonnum));
}

// With correctanswer 2, a validated 2 goes straight to the video; 3, or nothing validated, goes
// through the feedback. The latch is not taken here, since the called handler takes it and would
// be refused if it were already set.
void QuizYn::onResumeBtn_Fb_Validation(int videonnum) {
  if (validatedAnswer_ != -1 && validatedAnswer_ == correctanswer)
    onResumeBtn_Tap(videonnum);
  else
    onResumeBtn_Feedback(videonnum);
}

void QuizYn::SwitchAllOff() {
  for (auto& t : btnGroups)
    if (t) t->SetIsOn(false);
  // Set directly, so the result does not depend on a listener firing for toggles that were already
  // off.
  selectedAnswer = -1;
}

void QuizYn::Clean() {
  QuizBase::Clean();
  ShowMarks(false);
  SwitchAllOff();
  validatedAnswer_ = -1;
  if (validateBtn) validateBtn->SetActive(false);
}

// validatedAnswer_ is left as it is; Clean clears it when the panel is shown again.
void QuizYn::resetQuiz() {
  SetShield(false);
  SwitchAllOff();
  if (fbvp && fbvp->activeSelf()) {
    VideoManager* vm = VideoManager::Instance();
    if (vm->redRoundBg) vm->redRoundBg->SetActive(false);
    engine::Tweens::MaterialAlpha(*fbvp, 0, 0);
    fbvp->SetActive(false);
  }
  ShowMarks(false);
  gameObject().SetActive(false);
}

void QuizYn::Bind(engine::ClassBuilder<QuizYn>& c) {
  BindQuizBase(c);
  c.Field("validateBtn", &QuizYn::validateBtn)
      .Field("correctanswer", &QuizYn::correctanswer)
      .Field("fbmkgos", &QuizYn::fbmkgos)
      .Field("fbvp", &QuizYn::fbvp)
      .Field("btnGroups", &QuizYn::btnGroups);
  c.Operation("TextAnswer", &QuizYn::TextAnswer)
      .Operation("onValidateButton_Tap", &QuizYn::onValidateButton_Tap)
      .Operation("onResumeBtn_Quiz", &QuizYn::onResumeBtn_Quiz)
      .Operation("onResumeBtn_Feedback", &QuizYn::onResumeBtn_Feedback)
      .Operation("onResumeBtn_Fb_Validation", &QuizYn::onResumeBtn_Fb_Validation);
}
ENGINE_REGISTER_COMPONENT(QuizYn, "QuizYn")
