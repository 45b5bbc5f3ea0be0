#pragma once
// The video-answer quiz: a question whose answers play answer videos (or open a text panel),
// after the opening of every quiz panel; the resume buttons fade in at the opening's end.
//
// A text answer panel ends with a button bound to this panel's vEnd, which closes it, records the
// answer and brings the panel back.
#include "quiz/QuizAnswerSet.h"

class QuizTvideo : public QuizAnswerSet {
 public:
  void TextAnswer(int chosenNumber);
  void vEnd() override;
  void resetQuiz() override;

  static void Bind(engine::ClassBuilder<QuizTvideo>& c);

 protected:
  bool stopsBeforeAnswer() const override { return true; }
  engine::Routine OpeningEnd() override;

 private:
  bool textShown_ = false;
};
