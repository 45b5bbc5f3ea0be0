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

class WindowFrontEnd {
 public:
  // Opens the window. Throws std::runtime_error with a message a person can act on when there
  // is no display or no OpenGL 3.3 driver.
  explicit WindowFrontEnd(WindowOptions options);
  ~WindowFrontEnd();
  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  // The 30 fps clock that presents the frame before each new one. The front end outlives it.
  std::unique_ptr<Clock> MakeClock();
  // Input, media, drawing and the buffer swap, for the frame just run.
  void Present();
  // Draws the current state (waiting for the players' frames) and writes it as PNG; "" when
  // written, else why not.
  std::string Screenshot(const std::string& file);
  // The keys, as `run --help` and the F1 overlay list them.
  static const char* KeyHelp();

 private:
  std::unique_ptr<FrontEnd> impl_;
};

}  // namespace engine::window
