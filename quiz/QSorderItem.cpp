/*
 * Holds the place chosen for one ordering row, keeping its toggles exclusive. Listeners attached
 * in Start feed SelectNumber, and enabling the row clears it.
 */
#include "quiz/QSorderItem.h"

#include <string>

#include "quiz/AnswerToggles.h"

void QSorderItem::Start() {
  ListenToAnswerToggles(
      *this, btnGroups, [this](int i) { SelectNumber(i); }, [this] { chosenNum = -1; });
}

void QSorderItem::OnEnable() { SwitchAllOff(); }

void QSorderItem::SelectNumber(int num) {
  if (num < 0 || num >= static_cast<int>(btnGroups.size())) {
    engine::Debug::LogError(gameObject().path() + ": place " + std::to_string(num) + " is not one of its " +
                            std::to_string(btnGroups.size()) + " toggles");
    return;
  }
  // Switches off the other toggles but does not switch on the chosen one.
  for (size_t i = 0; i < btnGroups.size(); ++i)
    if (static_cast<int>(i) != num && btnGroups[i] && btnGroups[i]->isOn()) btnGroups[i]->SetIsOn(false);
  // Stored after the loop because the listeners answer a switch-off by setting chosenNum to -1.
  // Moving from 0 to 2 thus passes through -1 and ends at 2.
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
