// The window module's entry point: only the module has it, the command finds it by name.
#include "platform/window/front_end.h"

namespace engine::window {

extern "C" Window* ward360_open_window(const WindowOptions* options) { return new WindowFrontEnd(*options); }

}  // namespace engine::window
