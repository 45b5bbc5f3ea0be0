/*
 * Passes a scene control's click on to the application's quit call.
 */
#include "launch/Quitfromapp.h"

#include "platform/device.h"

void Quitfromapp::Quitapp() { engine::Application::Quit(); }

ENGINE_REGISTER_COMPONENT(Quitfromapp, "Quitfromapp")
