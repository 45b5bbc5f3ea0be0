#pragma once
// The hotspot quiz: answer buttons placed in the 360-degree scene, each playing its answer
// video; no opening, the panel shows as the scene sets it.
#include "quiz/QuizAnswerSet.h"

class QHotspot : public QuizAnswerSet {
 public:
  void resetQuiz() override;

  static void Bind(engine::ClassBuilder<QHotspot>& c);

 protected:
  bool stopsBeforeAnswer() const override { return false; }
  bool hasOpening() const override { return false; }
};
