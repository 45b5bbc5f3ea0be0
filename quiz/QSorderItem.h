#pragma once
// One row of the ordering quiz: its number toggles, of which at most one is on; position p
// gives the row place p + 1.
#include <vector>

#include "platform/engine.h"
#include "platform/widgets.h"

class QSorderItem : public engine::Component {
 public:
  int correctNumber = -1;
  int chosenNum = -1;
  std::vector<engine::Ref<engine::Toggle>> btnGroups;

  void Start() override;
  void OnEnable() override;
  void SelectNumber(int num);
  void SwitchAllOff();

  static void Bind(engine::ClassBuilder<QSorderItem>& c);
};
