#pragma once
// ward360 run: starts the application in its main scene, headless on the deterministic clock,
// driven by a session script or for a number of simulated seconds.
#include <string>
#include <vector>

namespace ward360::app {

struct RunOptions {
  bool headless = false;
  std::string script;      // session script; empty: none
  std::string trace;       // JSON lines file; empty: none
  std::string data;        // the device's data folder; empty: the settings' or the XDG default
  bool dataGiven = false;  // --data was on the command line (an empty name is refused)
  std::string content;     // a folder to serve, or a base address; empty: the settings' host
  std::string settings;    // settings file; empty: defaults
  std::string speed;       // "max" or a factor; empty: max headless, 1 otherwise
  double maxSeconds = 60;  // without a script
  std::string mainScene;   // empty: the one that ships with the application
  double hostRate = 0;     // MB/s of the embedded content host; 0: no limit
  bool window = false;     // draw in a window (platform/window); otherwise nothing is drawn
  bool viewer = false;     // window: start in the viewer's side-by-side view
  std::vector<std::string> screenshotAt;  // window: SECONDS FILE
  std::string openScene;   // a scene of the content by address, instead of the main scene
  // The process ends as soon as the run is over and the store, the trace and the output are
  // closed, leaving the rest of its memory to the system (the command sets it; in-process
  // callers keep their process).
  bool endProcess = false;
};

// The exit status: 0 the script ran to its end (or the time passed), 1 a step failed (stderr
// names the line and what was seen). Bad input throws std::runtime_error or engine::Error.
int RunApplication(const RunOptions& options);

}  // namespace ward360::app
