#pragma once
// The listeners that the single-choice quiz and the ordering rows put on their toggles: each
// change goes to the debug hook; a toggle switched on selects its position, one switched off
// clears the selection.
#include <functional>
#include <vector>

#include "platform/engine.h"
#include "platform/widgets.h"

void ListenToAnswerToggles(engine::Component& owner, const std::vector<engine::Ref<engine::Toggle>>& toggles,
                           std::function<void(int position)> selected, std::function<void()> cleared);
