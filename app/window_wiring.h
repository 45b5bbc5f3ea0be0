#pragma once
// The window of `ward360 run --window`: its options on the command line and opening it. Only a
// run that asks for a window reaches SDL.
#include <CLI/CLI.hpp>
#include <memory>

#include "app/run_command.h"
#include "platform/window/front_end.h"

namespace ward360::app {

void AddWindowOptions(CLI::App& run, RunOptions& o);
// Null without --window. Throws std::runtime_error for options that need a window and for a
// window that cannot open (no display, no OpenGL driver), with its reason.
std::unique_ptr<engine::window::Window> OpenWindow(const RunOptions& o, bool maxSpeed);

}  // namespace ward360::app
