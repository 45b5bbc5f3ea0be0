/*
 * Checks the row order the user chose and then shows the right one. onValidateButton_Tap reads the
 * chosen places in list order, builds the letters, stores them and starts ShowResumeBtn, which
 * slides the rows and brings in the card picked by chk. qSorderItems and qgroupItems run in
 * parallel: index j is the same row in both. Start positions are recorded on the first showing,
 * and Clean puts the rows back there when the panel is shown again.
 */
#include "quiz/QuizSorder.h"

#include "launch/CustomDebug.h"
#include "platform/tween.h"
#include "store/LocalDBManager.h"

namespace {
std::string VectorText(engine::Vector2 v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, 0.00)", v.x, v.y);
  return buf;
}
}  // namespace

// Places count from 0: 0 gives "A", 4 gives "E", and -1 or 5 gives an empty string.
std::string QuizSorder::getStringFromNumber(int num) {
  static const std::string letters = "ABCDE";
  if (num < 0 || num >= kMaxRows) return "";
  return letters.substr(static_cast<size_t>(num), 1);
}

void QuizSorder::RememberStart() {
  startPositions_.clear();
  for (auto& row : qgroupItems) startPositions_.push_back(row ? row->transform().anchoredPosition : engine::Vector2{});
}

void QuizSorder::RowsToStart() {
  for (size_t j = 0; j < qgroupItems.size() && j < startPositions_.size(); ++j)
    if (qgroupItems[j]) {
      // A slide still running could otherwise go on moving the row after it is put back.
      engine::Tweens::Kill(*qgroupItems[j]);
      engine::Tweens::Move(*qgroupItems[j], startPositions_[j], 0);
    }
}

void QuizSorder::Clean() {
  QuizBase::Clean();
  RowsToStart();
  for (auto& item : qSorderItems)
    if (item) item->SwitchAllOff();
  for (auto* card : {cfbcard.get(), icfbcard.get()})
    if (card) {
      engine::Tweens::Kill(*card);
      card->SetActive(false);
    }
  if (validateBtn) validateBtn->SetActive(false);
  chk = true;
  selectedInfo.clear();
  revealing_ = false;
}

void QuizSorder::OpeningStart() {
  for (auto* card : {cfbcard.get(), icfbcard.get()})
    if (card) engine::Tweens::Move(*card, {0, 0}, 0);
}

engine::Routine QuizSorder::OpeningEnd() {
  co_await engine::WaitSeconds(3);
  if (validateBtn) {
    validateBtn->SetActive(true);
    engine::Tweens::UiAlpha(*validateBtn, 1, 0.5f);
  }
}

void QuizSorder::onValidateButton_Tap() {
  // Without a protectGo, shielded() is never true; revealing_ is then what keeps a validated order
  // from being recorded again.
  if (shielded() || revealing_) return;
  SetShield(true);
  CustomDebug::Debug("Order Quiz 11 ");
  chk = true;
  selectedInfo = "";
  for (auto& item : qSorderItems) {
    if (!item || item->chosenNum == -1) {
      // One row without a place cancels the tap: nothing is stored, and the shield comes down so
      // the choice can be completed.
      SetShield(false);
      selectedInfo = "";
      return;
    }
    selectedInfo += getStringFromNumber(item->chosenNum);
    // Choices 1, 0, 2 against correct places 0, 1, 2 give "BAC" and chk false; one wrong row is
    // enough.
    if (item->chosenNum != item->correctNumber) chk = false;
  }
  CustomDebug::Debug("Order Quiz 11 " + selectedInfo);
  LocalDBManager::StoreChosenAnswer(quiz, selectedInfo, chk);
  revealing_ = true;
  (void)StartCoroutine(ShowResumeBtn());
}

engine::Routine QuizSorder::ShowResumeBtn() {
  if (validateBtn) engine::Tweens::UiAlpha(*validateBtn, 0, 0.5f);
  co_await engine::WaitSeconds(0.5);
  if (validateBtn) validateBtn->SetActive(false);
  const size_t rows = std::min<size_t>(qgroupItems.size(), kMaxRows);
  // Every target is taken before any row moves.
  for (size_t j = 0; j < rows; ++j) {
    posVarr[j] = qgroupItems[j] ? qgroupItems[j]->transform().anchoredPosition : engine::Vector2{};
    const int target = j < qSorderItems.size() && qSorderItems[j] ? qSorderItems[j]->correctNumber : -1;
    // correctNumber is the index of the row whose present position is the goal: with 2, 0, 1, row
    // 0 goes to row 2's position, row 1 to row 0's and row 2 to row 1's.
    if (target >= 0 && static_cast<size_t>(target) < rows && qgroupItems[static_cast<size_t>(target)])
      posVarr[j] = qgroupItems[static_cast<size_t>(target)]->transform().anchoredPosition;
    else
      LogError("row " + std::to_string(j) + " has no correct place among the rows; it stays where it is");
    engine::Debug::Log("Vector===== " + VectorText(posVarr[j]));
  }
  for (size_t j = 0; j < rows; ++j) {
    engine::Debug::Log("Vector===== " + VectorText(posVarr[j]));
    if (qgroupItems[j]) engine::Tweens::Move(*qgroupItems[j], posVarr[j], 3);
  }
  engine::GameObject* card = chk ? cfbcard.get() : icfbcard.get();
  const float offset = chk ? 250.0f : 225.0f;
  engine::Ref<engine::GameObject> cardRef = card;
  if (card) {
    card->SetActive(true);
    engine::Tweens::UiAlpha(*card, 1, 0.5f);
  }
  // Four seconds cover the 3 s row slide before the card moves aside. The buttons come 1 s later,
  // while the card is still moving, 5.5 s after the tap.
  co_await engine::WaitSeconds(4);
  if (cardRef) {
    engine::Tweens::Move(*cardRef, {moveQx + offset, 0}, 3);
    engine::Tweens::Scale(*cardRef, {1, 1, 1}, 3);
  }
  co_await engine::WaitSeconds(1);
  ShowResumeButtons();
}

void QuizSorder::onResumeBtn_QuizTap() {
  if (BeginHandOver()) (void)StartCoroutine(NextvScene(nextquiz.get()));
}

void QuizSorder::resetQuiz() {
  SetShield(false);
  for (auto& item : qSorderItems)
    if (item) item->SwitchAllOff();
  revealing_ = false;
  gameObject().SetActive(false);
}

void QuizSorder::Bind(engine::ClassBuilder<QuizSorder>& c) {
  BindQuizBase(c);
  c.Field("validateBtn", &QuizSorder::validateBtn)
      .Field("cfbcard", &QuizSorder::cfbcard)
      .Field("icfbcard", &QuizSorder::icfbcard)
      .Field("nextquiz", &QuizSorder::nextquiz)
      .Field("qSorderItems", &QuizSorder::qSorderItems)
      .Field("qgroupItems", &QuizSorder::qgroupItems);
  c.Operation("onValidateButton_Tap", &QuizSorder::onValidateButton_Tap)
      .Operation("onResumeBtn_QuizTap", &QuizSorder::onResumeBtn_QuizTap);
}
ENGINE_REGISTER_COMPONENT(QuizSorder, "QuizSorder")
