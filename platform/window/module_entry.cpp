// Keeps the module's entry point (defined with the front end) in the module when linked.
#include "platform/window/front_end.h"

namespace engine::window {
[[maybe_unused]] auto* const kKeepEntry = &ward360_open_window;
}
