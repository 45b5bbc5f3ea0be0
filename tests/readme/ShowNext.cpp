/*
 * Activates the next panel and counts it, or does neither when no panel is left.
 */
#include "tests/readme/ShowNext.h"

void ShowNext::vEnd() {
  if (!next) return;
  next->SetActive(true);
  ++shown;
}

ENGINE_REGISTER_COMPONENT(ShowNext, "ShowNext")
