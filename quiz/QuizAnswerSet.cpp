/*
 * Opens one answer video at a time and records it when it ends. videoAnswer marks the answer open
 * and starts the sequencer's routine, and vEnd records it and brings the panel back.
 * ReleaseAnswerVideo is the other way out, for a stop before the end, and records nothing.
 */
#include "quiz/QuizAnswerSet.h"

#include <string>

#include "launch/CustomFunction.h"
#include "platform/media.h"
#include "platform/widgets.h"
#include "playback/VideoLoadFromAddress.h"
#include "playback/VideoManager.h"
#include "store/LocalDBManager.h"

// Both limits apply: with 12 answers, number 11 has an object but is refused because only 0 to 9
// can be recorded.
engine::GameObject* QuizAnswerSet::AnswerObject(int n) const {
  if (n < 0 || n >= static_cast<int>(qaobjects.size()) || n >= kMaxAnswers) {
    LogError("answer " + std::to_string(n) + " is not one of its " + std::to_string(qaobjects.size()) +
             " answers (0 to 9)");
    return nullptr;
  }
  engine::GameObject* go = qaobjects[static_cast<size_t>(n)];
  if (!go) LogError("the object of answer " + std::to_string(n) + " is missing");
  return go;
}

void QuizAnswerSet::videoAnswer(int chosenNumber) {
  // While an answer is open the shield is up: a second one cannot start.
  if (shielded() || opened_ != -1) return;
  engine::GameObject* go = AnswerObject(chosenNumber);
  if (!go) return;
  VideoManager* vm = VideoManager::Instance();
  if (vm->bare())
    LogError("no video sequencer in the scene; answer " + std::to_string(chosenNumber) + " plays without its backdrop");
  if (stopsBeforeAnswer()) {
    // These stops come before StartCoroutine below, which would otherwise lose its new routine to
    // them.
    vm->StopAllCoroutines();
    if (vm->subtitleNewScript) vm->subtitleNewScript->StopAllCoroutines();
    StopAllCoroutines();
  }
  SetShield(true);
  selectedAnswer = chosenNumber;
  opened_ = chosenNumber;
  playing_ = true;
  CustomFunction::DoUIAlphaAnimation(&gameObject(), 0, 0.5f);
  (void)StartCoroutine(vm->VAcoroutine(go, this));
}

void QuizAnswerSet::vEnd() {
  if (opened_ == -1) return;  // nothing open: nothing to record
  // Copied first, since opened_ is cleared before the answer is stored.
  const int answer = opened_;
  opened_ = -1;
  playing_ = false;
  SetShield(false);
  LocalDBManager::StoreChosenAnswer(quiz, answer);
  CustomFunction::DoUIAlphaAnimation(&gameObject(), 1, 0.5f);
}

// Callers clear opened_ afterwards, as it is needed here to find the clip. A second call does
// nothing because playing_ is already false.
void QuizAnswerSet::ReleaseAnswerVideo() {
  if (!playing_) return;
  playing_ = false;
  // The answer's routine was started on this panel, so this ends it; the captions run on the
  // sequencer and are stopped there.
  StopAllCoroutines();
  VideoManager* vm = VideoManager::Instance();
  vm->StopCoroutine(vm->videoSubsTest);
  if (vm->whiteSub) vm->whiteSub->SetActive(false);
  if (opened_ < 0 || opened_ >= static_cast<int>(qaobjects.size())) return;
  engine::GameObject* go = qaobjects[static_cast<size_t>(opened_)];
  if (!go) return;
  if (auto* p = go->GetComponent<engine::VideoPlayer>()) p->Stop();
  if (auto* loader = go->GetComponent<VideoLoadFromAddress>()) loader->UnloadAsset();
}

// Resets the state only and leaves selectedAnswer as it was; stopping a video is the work of
// ReleaseAnswerVideo.
void QuizAnswerSet::Clean() {
  QuizBase::Clean();
  opened_ = -1;
  playing_ = false;
}
