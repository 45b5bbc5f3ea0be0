#include "quiz/QSorderItem.h"

#include <string>

#include "launch/CustomDebug.h"

void QSorderItem::Start() {
  for (size_t i = 0; i < btnGroups.size(); ++i) {
    if (!btnGroups[i]) continue;
    const int index = static_cast<int>(i);
    btnGroups[i]->onValueChanged.AddListener(*this, [this, index](bool isOn) { OnToggle(index, isOn); });
  }
}

void QSorderItem::OnEnable() { SwitchAllOff(); }

void QSorderItem::OnToggle(int i, bool isOn) {
  CustomDebug::Debug("VelS " + std::string(isOn ? "True" : "False") + " " + std::to_string(i));
  if (isOn) {
    SelectNumber(i);
  } else {
    chosenNum = -1;
    engine::Debug::Log("In active");
  }
}

void QSorderItem::SelectNumber(int num) {
  if (num < 0 || num >= static_cast<int>(btnGroups.size())) {
    engine::Debug::LogError(gameObject().path() + ": place " + std::to_string(num) + " is not one of its " +
                            std::to_string(btnGroups.size()) + " toggles");
    return;
  }
  for (size_t i = 0; i < btnGroups.size(); ++i)
    if (static_cast<int>(i) != num && btnGroups[i] && btnGroups[i]->isOn()) btnGroups[i]->SetIsOn(false);
  chosenNum = num;
}

void QSorderItem::SwitchAllOff() {
  for (auto& t : btnGroups)
    if (t) t->SetIsOn(false);
  chosenNum = -1;
}

void QSorderItem::Bind(engine::ClassBuilder<QSorderItem>& c) {
  c.Field("correctNumber", &QSorderItem::correctNumber).Field("btnGroups", &QSorderItem::btnGroups);
  c.Operation("SelectNumber", &QSorderItem::SelectNumber);
}
ENGINE_REGISTER_COMPONENT(QSorderItem, "QSorderItem")
