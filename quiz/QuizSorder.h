#pragma once
// The ordering quiz: each row gets its place from its number toggles; validation records one
// letter per row ("A" for place 1) and whether every row is in its place, then the rows slide to
// their correct places, the correct or incorrect card shows, and the resume buttons follow.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "quiz/QSorderItem.h"
#include "quiz/QuizBase.h"

class QuizSorder : public QuizBase {
 public:
  // "ABCDE": at most five rows and five places.
  static constexpr int kMaxRows = 5;

  engine::Ref<engine::GameObject> validateBtn;
  engine::Ref<engine::GameObject> cfbcard;
  engine::Ref<engine::GameObject> icfbcard;
  engine::Ref<engine::GameObject> nextquiz;
  std::vector<engine::Ref<QSorderItem>> qSorderItems;
  std::vector<engine::Ref<engine::GameObject>> qgroupItems;

  void onValidateButton_Tap();
  void onResumeBtn_QuizTap();
  void resetQuiz() override;

  static std::string getStringFromNumber(int num);
  bool correct() const { return chk; }

  static void Bind(engine::ClassBuilder<QuizSorder>& c);

 protected:
  void RememberStart() override;
  void Clean() override;
  void OpeningStart() override;
  engine::Routine OpeningEnd() override;

 private:
  engine::Routine ShowResumeBtn();
  void RowsToStart();
  bool chk = true;
  std::string selectedInfo;
  engine::Vector2 posVarr[kMaxRows]{};
  std::vector<engine::Vector2> startPositions_;  // of the rows, when the panel first showed
  bool revealing_ = false;
};
