#pragma once
// What the video-answer and hotspot panels share: answers opened one at a time, each played as
// its answer video by the sequencer (which calls vEnd at its end), and every answer watched to its
// end added to the panel's answer set. Only answers 0 to 9 are recorded: the results row reports
// those bits and no others.
#include <vector>

#include "platform/engine.h"
#include "quiz/QuizBase.h"

class QuizAnswerSet : public QuizBase {
 public:
  static constexpr int kMaxAnswers = 10;

  std::vector<engine::Ref<engine::GameObject>> qaobjects;

  void videoAnswer(int chosenNumber);
  void vEnd() override;
  // The answer last opened, or -1; the one open now, or -1.
  int selected() const { return selectedAnswer; }
  int opened() const { return opened_; }

  template <class T>
  static void BindAnswerSet(engine::ClassBuilder<T>& c) {
    BindQuizBase(c);
    c.Field("qaobjects", &QuizAnswerSet::qaobjects);
    c.Operation("videoAnswer", &QuizAnswerSet::videoAnswer);
  }

 protected:
  // Under the shield of an open answer, as the shield's overlay would catch the tap.
  bool resumeBlocked() const override { return opened_ != -1; }
  // Whether an answer opening stops the routines of the sequencer, its captions and the panel.
  virtual bool stopsBeforeAnswer() const = 0;
  // The answer object of n, or null with a logged error.
  engine::GameObject* AnswerObject(int n) const;
  // An answer video stopped before its end (a reset): its clip is released, its captions end.
  void ReleaseAnswerVideo();
  void Clean() override;
  int selectedAnswer = -1;
  int opened_ = -1;
  bool playing_ = false;
};
