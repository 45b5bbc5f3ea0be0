#pragma once
// Xlib's own handler ends the process on an X error, which is what a GL driver that cannot load
// causes. While kept, errors are recorded instead, so that the failed call is reported with them.
#include <string>

namespace engine::window {

void KeepXErrors();      // installs the recording handler
void StopKeepingXErrors();  // puts the previous handler back and forgets the errors
std::string LastXError();   // "" when none

}  // namespace engine::window
