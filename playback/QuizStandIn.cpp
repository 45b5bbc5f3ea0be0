/*
 * Either button starts one HandOver coroutine, which passes videonum to the scene's Main_content
 * and then hides the panel. handingOver_ drops further taps until it ends.
 */
#include "playback/QuizStandIn.h"

#include "playback/Main_content.h"
#include "playback/VideoManager.h"

void QuizStandIn::Resume() {
  if (!handingOver_) (void)StartCoroutine(HandOver(false));
}

void QuizStandIn::ResumeWithFeedback() {
  if (!handingOver_) (void)StartCoroutine(HandOver(true));
}

// Takes about one second: the sequence is called after 0.5 s and the panel is hidden 0.5 s later.
engine::Routine QuizStandIn::HandOver(bool feedback) {
  handingOver_ = true;
  co_await engine::WaitSeconds(0.5);
  if (Main_content* mc = VideoManager::Instance()->main_Content) {
    if (feedback)
      mc->PlayWithFeedback(fbvp, videonum);
    else
      mc->PlayFromQ(videonum);
  }
  co_await engine::WaitSeconds(0.5);
  handingOver_ = false;
  gameObject().SetActive(false);
}

void QuizStandIn::Bind(engine::ClassBuilder<QuizStandIn>& c) {
  c.Field("videonum", &QuizStandIn::videonum).Field("fbvp", &QuizStandIn::fbvp);
  c.Operation("Resume", &QuizStandIn::Resume).Operation("ResumeWithFeedback", &QuizStandIn::ResumeWithFeedback);
}
ENGINE_REGISTER_COMPONENT(QuizStandIn, "QuizStandIn")
