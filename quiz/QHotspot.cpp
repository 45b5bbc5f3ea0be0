/*
 * Resets the hotspot panel and registers it; opening and ending answers is inherited from
 * QuizAnswerSet.
 */
#include "quiz/QHotspot.h"

#include "launch/CustomFunction.h"
#include "platform/tween.h"
#include "playback/VideoManager.h"

void QHotspot::resetQuiz() {
  // Has to come before opened_ is cleared below, because it uses that number to find the video to
  // stop.
  ReleaseAnswerVideo();
  SetShield(false);
  // Restores at once the alpha that videoAnswer faded to 0.
  CustomFunction::DoUIAlphaAnimation(&gameObject(), 1, 0);
  for (auto& answer : qaobjects) {
    if (!answer || !answer->activeSelf()) continue;
    engine::Tweens::MaterialAlpha(*answer, 0, 0);
    answer->SetActive(false);
    VideoManager* vm = VideoManager::Instance();
    if (vm->redRoundBg) vm->redRoundBg->SetActive(false);
    // Stops at the first active answer; the red backdrop is hidden only if one was found.
    break;
  }
  opened_ = -1;
  gameObject().SetActive(false);
}

void QHotspot::Bind(engine::ClassBuilder<QHotspot>& c) { BindAnswerSet(c); }
ENGINE_REGISTER_COMPONENT(QHotspot, "QHotspot")
