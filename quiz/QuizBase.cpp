/*
 * Runs one showing of a quiz panel, from enabling to the hand-over that hides it. OnEnable records
 * the start state or restores it, then init hides the question and answers and starts animate,
 * which brings them back on timers. A resume tap takes the handingOver_ latch in BeginHandOver and
 * starts one routine, which waits out the fade, starts the next video or panel and then disables
 * this one. If the target cannot be reached, HandOverFailed frees the latch and brings the panel
 * back.
 */
#include "quiz/QuizBase.h"

#include "launch/CustomFunction.h"
#include "platform/tween.h"
#include "platform/widgets.h"
#include "playback/Main_content.h"
#include "playback/VideoManager.h"

void QuizBase::OnEnable() {
  handingOver_ = false;
  // The start is recorded before init() changes anything; recorded on a later showing, it would
  // hold what the hand-over left, such as a hidden CloseBtn.
  if (!shownBefore_) {
    shownBefore_ = true;
    closeBtnShownAtStart_ = CloseBtn && CloseBtn->activeSelf();
    RememberStart();
  } else {
    Clean();
  }
  if (hasOpening()) init();
}

void QuizBase::Clean() {
  SetShield(false);
  // The last hand-over faded the panel out.
  CustomFunction::DoUIAlphaAnimation(&gameObject(), 1, 0);
  if (CloseBtn) CloseBtn->SetActive(closeBtnShownAtStart_);
}

void QuizBase::SetShield(bool up) {
  if (protectGo) protectGo->SetActive(up);
}

void QuizBase::SetTakesPointer(engine::GameObject& answer, bool on) {
  auto* g = answer.GetComponent<engine::CanvasGroup>();
  if (!g) {
    // The group decides what a pointer reaches; it starts at the alpha the answer shows.
    const float alpha = engine::GetUiAlpha(answer);
    g = &answer.AddComponent<engine::CanvasGroup>();
    g->SetAlpha(alpha);
  }
  g->blocksRaycasts = on;
  g->interactable = on;
}

void QuizBase::init() {
  openingDone_ = false;
  // Groups first: one made for an answer takes the alpha it shows, which the fade then sets.
  if (AnsObj)
    for (auto& child : AnsObj->children()) SetTakesPointer(*child, false);
  CustomFunction::DoUIAlphaAnimation(QuizObj, 0, 0);
  CustomFunction::DoUIAlphaAnimation(AnsObj, 0, 0);
  CustomFunction::DoUIAlphaAnimation(CloseBtn, 0, 0);
  if (QuizObj) engine::Tweens::Move(*QuizObj, {0, 0}, 0);
  if (AnsObj) engine::Tweens::Move(*AnsObj, {-ansInitPosx, 0}, 0);
  OpeningStart();
  (void)StartCoroutine(animate());
}

// With three answers the slide starts at 3 s, the answers are revealed at 3, 5 and 7 s, and
// OpeningEnd starts at 9 s.
engine::Routine QuizBase::animate() {
  CustomFunction::DoUIAlphaAnimation(QuizObj, 1, 1);
  co_await engine::WaitSeconds(3);
  if (QuizObj) engine::Tweens::Move(*QuizObj, {-moveQx, 0}, animTime);
  if (AnsObj) engine::Tweens::Move(*AnsObj, {moveAx, 0}, animTime);
  const int n = AnsObj ? static_cast<int>(AnsObj->children().size()) : 0;
  for (int i = n - 1; i >= 0; --i) {
    // The answers are read again after each wait: the scene may change under a running opening.
    if (!AnsObj || i >= static_cast<int>(AnsObj->children().size())) break;
    engine::GameObject& answer = *AnsObj->children()[i];
    SetTakesPointer(answer, true);
    engine::Tweens::UiAlpha(answer, 1, 1);
    co_await engine::WaitSeconds(2);
  }
  co_await OpeningEnd();
  // Set only when the routine runs to its end, so an opening stopped midway leaves it false.
  openingDone_ = true;
}

engine::Routine QuizBase::OpeningEnd() { co_return; }

void QuizBase::RevealAllAnswers() {
  if (!AnsObj) return;
  for (auto& child : AnsObj->children()) {
    SetTakesPointer(*child, true);
    engine::Tweens::UiAlpha(*child, 1, 0.5f);
  }
}

// Returns true to one caller per hand-over; the latch then stays set until OnEnable or
// HandOverFailed clears it. Callers start their routine only on true.
bool QuizBase::BeginHandOver() {
  if (handingOver_) return false;
  handingOver_ = true;
  if (CloseBtn) CloseBtn->SetActive(false);
  CustomFunction::DoUIAlphaAnimation(&gameObject(), 0, 0.5f);
  return true;
}

void QuizBase::LogError(const std::string& what) const { engine::Debug::LogError(gameObject().path() + ": " + what); }

Main_content* QuizBase::ContentController(const std::string& what) const {
  VideoManager* vm = VideoManager::Instance();
  if (vm->bare() || !vm->main_Content) {
    LogError("no content controller in the scene (VideoManager.main_Content) to " + what);
    return nullptr;
  }
  return vm->main_Content;
}

void QuizBase::ShowResumeButtons() {
  if (!CloseBtn) return;
  CloseBtn->SetActive(true);
  CustomFunction::DoUIAlphaAnimation(CloseBtn, 1, 0.5f);
}

void QuizBase::onResumeBtn_Tap(int videonum) {
  // resumeBlocked is asked first because BeginHandOver already hides the button and starts the
  // fade.
  if (!resumeBlocked() && BeginHandOver()) (void)StartCoroutine(NextvScene(videonum));
}

void QuizBase::HandOverFailed() {
  handingOver_ = false;
  CustomFunction::DoUIAlphaAnimation(&gameObject(), 1, 0.5f);
  ShowResumeButtons();
}

engine::Routine QuizBase::NextvScene(int videonum) {
  // Matches the 0.5 s fade of BeginHandOver, so the video starts once the panel has faded out.
  co_await engine::WaitSeconds(0.5);
  Main_content* mc = ContentController("play video " + std::to_string(videonum));
  if (!mc) {
    HandOverFailed();
    co_return;
  }
  mc->PlayFromQ(videonum);
  co_await engine::WaitSeconds(0.5);
  gameObject().SetActive(false);
}

engine::Routine QuizBase::NextvScene(engine::GameObject* next) {
  // A Ref is kept across the wait and tested after it, because the panel may be gone by then.
  engine::Ref<engine::GameObject> nextQuiz = next;
  co_await engine::WaitSeconds(0.5);
  if (!nextQuiz) {
    LogError("the next quiz panel is missing");
    HandOverFailed();
    co_return;
  }
  nextQuiz->SetActive(true);
  gameObject().SetActive(false);
}

engine::Routine QuizBase::FeedbackScene(engine::GameObject* fbvp, int videonum) {
  engine::Ref<engine::GameObject> feedback = fbvp;
  co_await engine::WaitSeconds(0.5);
  Main_content* mc = ContentController("play the feedback video");
  if (!mc) {
    HandOverFailed();
    co_return;
  }
  if (feedback) {
    mc->PlayWithFeedback(feedback, videonum);
  } else {
    // Without its feedback video the content goes on with the segment.
    LogError("the feedback video (fbvp) is missing; going on with video " + std::to_string(videonum));
    mc->PlayFromQ(videonum);
  }
  co_await engine::WaitSeconds(0.5);
  gameObject().SetActive(false);
}
