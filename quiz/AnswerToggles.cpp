/*
 * Turns changes of a toggle list into calls that carry a position or clear the selection.
 */
#include "quiz/AnswerToggles.h"

#include <string>

#include "launch/CustomDebug.h"

void ListenToAnswerToggles(engine::Component& owner, const std::vector<engine::Ref<engine::Toggle>>& toggles,
                           std::function<void(int position)> selected, std::function<void()> cleared) {
  for (size_t i = 0; i < toggles.size(); ++i) {
    // A missing toggle is skipped but keeps its number: with the middle one of three absent, the
    // others still report 0 and 2.
    if (!toggles[i]) continue;
    const int position = static_cast<int>(i);
    toggles[i]->onValueChanged.AddListener(owner, [position, selected, cleared](bool isOn) {
      CustomDebug::Debug("VelS " + std::string(isOn ? "True" : "False") + " " + std::to_string(position));
      if (isOn) {
        selected(position);
      } else {
        cleared();
        engine::Debug::Log("In active");
      }
    });
  }
}
