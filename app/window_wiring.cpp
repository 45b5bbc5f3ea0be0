/*
 * Declares the window's command line options and, when a window is asked for, checks them, loads
 * the window module at run time and calls its entry function. The options are checked before
 * loading, so a wrong command line is reported even where the module is absent.
 */
#include "app/window_wiring.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace ward360::app {

void AddWindowOptions(CLI::App& run, RunOptions& o) {
  run.add_flag("--window", o.window, "Play in a window: video, sound and drawing (default speed 1)");
  run.add_flag("--viewer", o.viewer, "With --window: start in the viewer's side-by-side view");
  // Exactly two values are taken, which lets OpenWindow read entries 0 and 1 once the list is not
  // empty.
  run.add_option("--screenshot-at", o.screenshotAt, "With --window: write what is shown at SECONDS to FILE (PNG)")
      ->type_name("SECONDS FILE")
      ->expected(2);
  run.footer(std::string("\n") + engine::window::kWindowKeys);
}

namespace {

using OpenFn = engine::window::Window* (*)(const engine::window::WindowOptions*);

// The window module lies beside the command; loaded once, kept to the end of the process.
OpenFn LoadWindowModule() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string file = (exe.parent_path() / "ward360-window.so").string();
  // RTLD_NOW resolves the module's functions here, so an unresolved one fails as a load error and
  // not in the middle of a run. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
  void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    throw std::runtime_error("the window front end could not be loaded (" + std::string(why ? why : file) +
                             "): build it with `make` or play with --headless");
  }
  auto open = reinterpret_cast<OpenFn>(dlsym(lib, engine::window::kWindowModuleEntry));
  if (!open) throw std::runtime_error(file + " is not the window front end of this command");
  return open;
}

}  // namespace

std::unique_ptr<engine::window::Window> OpenWindow(const RunOptions& o, bool maxSpeed) {
  if (!o.window) {
    if (o.viewer || !o.screenshotAt.empty()) throw std::runtime_error("--viewer and --screenshot-at need --window");
    return nullptr;
  }
  if (o.headless) throw std::runtime_error("--window and --headless: choose one");
  engine::window::WindowOptions w;
  w.waitForFrames = maxSpeed;
  w.viewer = o.viewer;
  if (!o.screenshotAt.empty()) {
    char* end = nullptr;
    w.screenshotAt = std::strtod(o.screenshotAt[0].c_str(), &end);
    // An empty string needs its own test because strtod then stops at the terminator as if all was
    // read. "2.5s" fails on the leftover "s", and the negated comparison also refuses NaN.
    if (o.screenshotAt[0].empty() || *end != '\0' || !(w.screenshotAt >= 0))
      throw std::runtime_error("--screenshot-at: expected seconds of at least 0, got \"" + o.screenshotAt[0] + "\"");
    w.screenshotFile = o.screenshotAt[1];
  }
  return std::unique_ptr<engine::window::Window>(LoadWindowModule()(&w));
}

}  // namespace ward360::app
