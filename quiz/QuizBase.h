#pragma once
// The base of the quiz panels that open between video segments: the opening (question, then the
// answers revealed last first), the input shield, and the hand-over back to the video sequence
// or to another panel, which every resume button starts.
//
// Answers still hidden during the opening take no pointer: their CanvasGroup lets no raycast
// through until each is revealed. A panel shown again starts clean (Clean()), with the shield
// down and the resume buttons as the scene first had them.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "store/LocalDB.h"

class Main_content;

class QuizBase : public engine::Component {
 public:
  LocalDB quiz = LocalDB::Q3;
  engine::Ref<engine::GameObject> protectGo;
  engine::Ref<engine::GameObject> QuizObj;
  engine::Ref<engine::GameObject> AnsObj;
  engine::Ref<engine::GameObject> CloseBtn;
  float animTime = 1;
  float ansInitPosx = 0;
  float moveAx = 0;
  float moveQx = 0;

  virtual void vEnd() {}
  virtual void resetQuiz() {}
  // Every kind: the hand-over to the segment that begins at video videonum.
  void onResumeBtn_Tap(int videonum);

  // The shield is up: an answer is being processed and the panel takes nothing.
  bool shielded() const { return protectGo && protectGo->activeSelf(); }

  template <class T>
  static void BindQuizBase(engine::ClassBuilder<T>& c) {
    c.Field("quiz", &QuizBase::quiz)
        .Field("protectGo", &QuizBase::protectGo)
        .Field("QuizObj", &QuizBase::QuizObj)
        .Field("AnsObj", &QuizBase::AnsObj)
        .Field("CloseBtn", &QuizBase::CloseBtn)
        .Field("animTime", &QuizBase::animTime)
        .Field("ansInitPosx", &QuizBase::ansInitPosx)
        .Field("moveAx", &QuizBase::moveAx)
        .Field("moveQx", &QuizBase::moveQx);
    c.Operation("vEnd", &QuizBase::vEnd)
        .Operation("resetQuiz", &QuizBase::resetQuiz)
        .Operation("onResumeBtn_Tap", &QuizBase::onResumeBtn_Tap);
    c.Base("QuizBase");
  }

 protected:
  void OnEnable() override;

  // Called when the panel first shows: what Clean() returns to.
  virtual void RememberStart() {}
  // Back to the state the panel first showed in; called when it is shown again.
  virtual void Clean();
  // The hotspot panel shows as the scene has it, without an opening.
  virtual bool hasOpening() const { return true; }
  // The opening: init() sets the start at once (ending with OpeningStart()) and starts
  // animate(), whose last step is OpeningEnd(); both do nothing here.
  void init();
  virtual void OpeningStart() {}
  engine::Routine animate();
  virtual engine::Routine OpeningEnd();
  // Every answer revealed and taking taps, as the end of an opening leaves them.
  void RevealAllAnswers();
  bool openingDone() const { return openingDone_; }

  void SetShield(bool up);
  // The resume buttons shown and faded in.
  void ShowResumeButtons();
  virtual bool resumeBlocked() const { return false; }
  // The hand-over every resume button starts: CloseBtn hidden, the panel faded out, then one of
  // the routines below. A second tap while one runs is ignored.
  bool BeginHandOver();
  engine::Routine NextvScene(int videonum);
  engine::Routine NextvScene(engine::GameObject* next);
  engine::Routine FeedbackScene(engine::GameObject* fbvp, int videonum);
  // The content controller, or null with a logged error naming what could not be done.
  Main_content* ContentController(const std::string& what) const;
  void LogError(const std::string& what) const;

 private:
  // After a hand-over that found no controller: the panel and its buttons come back.
  void HandOverFailed();
  static void SetTakesPointer(engine::GameObject& answer, bool on);
  bool shownBefore_ = false;
  bool closeBtnShownAtStart_ = false;
  bool handingOver_ = false;
  bool openingDone_ = false;
};
