#pragma once
// The window front end: an SDL2 window with an OpenGL 3.3 core context, drawing the open scenes
// after every frame, the mouse and keys fed to the device's input, video players' frames decoded
// by FFmpeg in step with their clock and their sound (and audio sources') mixed to the audio
// device. It paces nothing: the runner does; at "max" speed each frame waits for the decoded
// picture its players show, so a run plays as fast as decoding allows.
//
// It presents from the runtime's clock (MakeClock), so frames keep the deterministic 30 fps
// times of a headless run and a session script records the same trace events.
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/runtime.h"

namespace engine::window {

struct WindowOptions {
  bool waitForFrames = false;    // "max" speed: every frame shows the players' own frames
  bool viewer = false;           // start in the viewer's side-by-side view
  double screenshotAt = -1;      // seconds of the run's clock; < 0: none
  std::string screenshotFile;
  float scale = 1.0f / 3;        // window pixels per screen pixel
  int decoderThreads = 0;
};

class FrontEnd;

// The keys, as `run --help` and the F1 overlay list them.
inline constexpr const char* kWindowKeys =
    "Keys of the window:\n"
    "  mouse click, drag   touch the screen (in the viewer: drag turns the head)\n"
    "  arrow keys          turn the head 15 degrees\n"
    "  1 2 3 4 5 6         hold the device portrait, upside down, landscape left,\n"
    "                      landscape right, face up, face down\n"
    "  space               the viewer's button (Fire1)\n"
    "  G                   the viewer's gear button;  Esc: its close button\n"
    "  V                   viewer view (side by side) on or off\n"
    "  F1                  this help";

// What the command uses of a window: an interface with nothing defined out of line, so that the
// command can hold one from the loadable module (below) without linking SDL, OpenGL and FFmpeg,
// whose loading alone costs every headless run tens of milliseconds.
class Window {
 public:
  virtual ~Window() = default;
  // The 30 fps clock that presents the frame before each new one. The window outlives it.
  virtual std::unique_ptr<Clock> MakeClock() = 0;
  // Input, media, drawing and the buffer swap, for the frame just run.
  virtual void Present() = 0;
  // Draws the current state (waiting for the players' frames) and writes it as PNG; "" when
  // written, else why not.
  virtual std::string Screenshot(const std::string& file) = 0;
};

class WindowFrontEnd final : public Window {
 public:
  // Opens the window. Throws std::runtime_error with a message a person can act on when there
  // is no display or no OpenGL 3.3 driver.
  explicit WindowFrontEnd(WindowOptions options);
  ~WindowFrontEnd() override;
  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  std::unique_ptr<Clock> MakeClock() override;
  void Present() override;
  std::string Screenshot(const std::string& file) override;
  static const char* KeyHelp() { return kWindowKeys; }

 private:
  std::unique_ptr<FrontEnd> impl_;
};

// The entry point of the window module (ward360-window.so beside the command): opens a window
// as the constructor does, throwing what it throws.
extern "C" Window* ward360_open_window(const WindowOptions* options);
inline constexpr const char* kWindowModuleEntry = "ward360_open_window";

}  // namespace engine::window
