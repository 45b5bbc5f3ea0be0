#pragma once
// Tip cards: a guided tour in bundles of cards, each card fading in its objects and removing the
// ones it replaces. In the catalog viewer they open by themselves in the first three runs of the
// application that enter it, later only when switched on.
#include <vector>

#include "platform/engine.h"
#include "platform/widgets.h"

struct TipCard {
  std::vector<engine::GameObject*> shows_go;
  std::vector<engine::GameObject*> hides_go;
  static void BindRecord(engine::RecordBuilder<TipCard>& b) {
    b.Field("shows_go", &TipCard::shows_go).Field("hides_go", &TipCard::hides_go);
  }
};

class Tips : public engine::Component {
 public:
  int cur_pos = 1;
  engine::GameObject* TipGO = nullptr;
  std::vector<TipCard> tipCards;
  engine::GameObject* redBackGo = nullptr;
  engine::Toggle* toggleBtn = nullptr;
  engine::GameObject* acceptBtn = nullptr;
  engine::GameObject* closeBtn = nullptr;
  engine::GameObject* nextBtn = nullptr;
  bool isCatalogViewer = true;
  std::vector<int> tipNumsArr;
  int num = 0;
  int curTipBundle = 0;

  void Start() override;
  void InitToggleBtn();
  void ToggleChangedEvent();
  void EUnableTip();
  void RightArrowButtonClick();
  void CloseBtn_Click();
  void OpenTip();
  void ReshowTip_Clicked();
  void CloseToRestartVideo();
  static void Bind(engine::ClassBuilder<Tips>& c);

 private:
  engine::Routine NextCoroutine();
  engine::Routine NextBtn_Click();
  // Started again by a button: the running one stops first, so two never play at once.
  void RestartNext();
  engine::RoutineHandle next_;
};
