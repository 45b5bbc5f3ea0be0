/*
 * Replaces Xlib's process-wide error handler with one that stores the latest error's text under a
 * mutex, until the previous handler is restored.
 */
#include "platform/window/x_errors.h"

#include <X11/Xlib.h>

#include <mutex>

namespace engine::window {

namespace {

std::mutex g_m;
std::string g_last;
XErrorHandler g_previous = nullptr;
bool g_kept = false;

int Keep(Display* d, XErrorEvent* e) {
  char text[256] = {};
  XGetErrorText(d, e->error_code, text, sizeof text);
  std::lock_guard lock(g_m);
  g_last = text;
  return 0;
}

}  // namespace

void KeepXErrors() {
  std::lock_guard lock(g_m);
  // Installing twice would save Keep as its own predecessor and lose the real one.
  if (g_kept) return;
  g_previous = XSetErrorHandler(&Keep);
  g_kept = true;
}

void StopKeepingXErrors() {
  std::lock_guard lock(g_m);
  if (!g_kept) return;
  XSetErrorHandler(g_previous);
  g_kept = false;
  g_last.clear();
}

std::string LastXError() {
  std::lock_guard lock(g_m);
  return g_last;
}

}  // namespace engine::window
