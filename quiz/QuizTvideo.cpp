/*
 * Adds text answers to the answer set and copes with an opening that an answer interrupts.
 * TextAnswer stops the opening, marks the answer in opened_ and fades the panel out without
 * disabling it; vEnd hides the text, runs QuizAnswerSet::vEnd and completes what the opening had
 * left. resetQuiz clears the state and disables the panel.
 */
#include "quiz/QuizTvideo.h"

#include "launch/CustomFunction.h"
#include "platform/tween.h"
#include "playback/VideoManager.h"

engine::Routine QuizTvideo::OpeningEnd() {
  CustomFunction::DoUIAlphaAnimation(CloseBtn, 1, 0.5f);
  co_return;
}

void QuizTvideo::TextAnswer(int chosenNumber) {
  if (shielded() || opened_ != -1) return;
  engine::GameObject* go = AnswerObject(chosenNumber);
  // Leaving here keeps the opening running, since nothing has been changed yet.
  if (!go) return;
  StopAllCoroutines();  // the opening
  SetShield(true);
  selectedAnswer = chosenNumber;
  opened_ = chosenNumber;
  textShown_ = true;
  CustomFunction::DoUIAlphaAnimation(&gameObject(), 0, 0.5f);
  go->SetActive(true);
}

void QuizTvideo::vEnd() {
  if (opened_ == -1) return;
  if (textShown_) {
    textShown_ = false;
    // Done before the base call, while opened_ is known to index this answer.
    if (engine::GameObject* go = qaobjects[static_cast<size_t>(opened_)]) go->SetActive(false);
  }
  QuizAnswerSet::vEnd();
  // An answer opened during the opening cut it short: what it had still to show appears now.
  if (!openingDone()) {
    RevealAllAnswers();
    CustomFunction::DoUIAlphaAnimation(CloseBtn, 1, 0.5f);
  }
}

void QuizTvideo::resetQuiz() {
  ReleaseAnswerVideo();
  SetShield(false);
  VideoManager* vm = VideoManager::Instance();
  if (vm->redRoundBg) vm->redRoundBg->SetActive(false);
  const int n = selectedAnswer;
  if (n >= 0 && n < static_cast<int>(qaobjects.size()) && qaobjects[static_cast<size_t>(n)] &&
      qaobjects[static_cast<size_t>(n)]->activeSelf()) {
    engine::GameObject& answer = *qaobjects[static_cast<size_t>(n)];
    // This answer is a set of pages: it opens on its first page next time.
    if (quiz == LocalDB::Q1H && n == 2 && !answer.children().empty()) {
      engine::GameObject& pages = *answer.children().front();
      // With four pages, 1 to 3 are hidden and page 0 is shown.
      for (size_t i = 1; i < pages.children().size(); ++i) pages.children()[i]->SetActive(false);
      if (!pages.children().empty()) pages.children().front()->SetActive(true);
    }
    answer.SetActive(false);
  }
  opened_ = -1;
  textShown_ = false;
  // Leaves the panel at alpha 0; QuizBase::Clean sets it back to 1.
  CustomFunction::DoUIAlphaAnimation(&gameObject(), 0, 0);
  gameObject().SetActive(false);
}

void QuizTvideo::Bind(engine::ClassBuilder<QuizTvideo>& c) {
  BindAnswerSet(c);
  c.Operation("TextAnswer", &QuizTvideo::TextAnswer);
}
ENGINE_REGISTER_COMPONENT(QuizTvideo, "QuizTvideo")
