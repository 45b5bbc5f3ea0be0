#pragma once
// A question panel that only hands back to the video sequence, as a quiz panel does once it has
// its answer: its buttons resume at videonum, directly or after the feedback video on fbvp.
#include "platform/engine.h"

class QuizStandIn : public engine::Component {
 public:
  int videonum = 0;
  engine::GameObject* fbvp = nullptr;

  void OnEnable() override { handingOver_ = false; }
  void Resume();
  void ResumeWithFeedback();
  static void Bind(engine::ClassBuilder<QuizStandIn>& c);

 private:
  engine::Routine HandOver(bool feedback);
  bool handingOver_ = false;
};
