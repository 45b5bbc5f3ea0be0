#pragma once
// The headless runner: steps frames on the runtime's deterministic 30 fps clock and plays a
// session script against the open scenes, as a user would.
//
// Pacing: at "max" speed frames run as fast as they can while nothing real is in flight and
// follow the wall clock while a real operation is (Runtime::realWorkInFlight() > 0), so that a
// 30-second limit on a download is 30 real seconds. While it waits for a frame's due time, a
// completion posted to the main thread wakes it at once, so a 1 ms request costs 1 ms and not a
// frame; a frame never runs more than one frame ahead of the wall clock since the last real
// operation ended, so a limit on a stalled operation stays in wall time while a chain of quick
// operations (a request whose answer starts the next) costs their real time. A factor paces every frame: 2 runs twice as fast as the wall clock.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/conditions.h"
#include "app/event_log.h"
#include "app/script.h"
#include "platform/engine/runtime.h"

namespace ward360::app {

struct Pacing {
  bool max = true;
  double factor = 1;  // when not max
};

// "max" or a positive factor; throws std::runtime_error otherwise.
Pacing ParseSpeed(const std::string& speed);

class Runner {
 public:
  Runner(engine::Runtime& rt, EventLog& events, Pacing pacing) : rt_(rt), events_(events), pacing_(pacing) {}

  // The device's part of a step (device, network, free_mb, remote_config, look, press): "" when
  // done, else why not. Unset: those steps fail.
  std::function<std::string(const Step&)> deviceStep;
  std::function<bool(ScreenView&)> screen;

  // One frame, paced.
  void Frame();
  // Frames for s simulated seconds, or until the application quits.
  void RunFor(double seconds);
  // Runs every step in order. Returns false with the message ("file:line: ...") when a step
  // fails; true when the script ran to its end or the application quit. Throws engine::Error
  // (with the line) when the application itself fails.
  bool RunScript(const Script& script, std::string& failure);
  // One step; "" when it passed, else what went wrong (without file and line).
  std::string Execute(const Step& step);

  Outcome Check(const Condition& c) const;
  bool quit() const { return rt_.hasQuit(); }
  // Steps the last RunScript began (the failing one included).
  int stepsRun() const { return stepsRun_; }

  // The wall clock that pacing follows (tests put in their own).
  using WallClock = std::chrono::steady_clock;
  std::function<WallClock::time_point()> wallNow = [] { return WallClock::now(); };
  std::function<void(WallClock::time_point)> sleepUntil = [](WallClock::time_point t) {
    std::this_thread::sleep_until(t);
  };
  // Waits until t or until work is posted to the main thread, whichever comes first.
  std::function<void(WallClock::time_point)> waitForPost = [this](WallClock::time_point t) { rt_.WaitForPost(t); };

 private:
  std::string Until(const Step& s);
  std::string Call(const Step& s);
  std::string OnWidget(const Step& s);
  // The texts that conditions expect of password and pin inputs, and a step's JSON without them.
  void SecretTexts(const Condition& c, std::vector<std::string>& out);
  static void Redact(nlohmann::ordered_json& step, const std::vector<std::string>& secrets);

  engine::Runtime& rt_;
  EventLog& events_;
  Pacing pacing_;
  bool anchored_ = false;
  WallClock::time_point anchorWall_;
  double anchorSim_ = 0;
  uint64_t endedSeen_ = 0;
  int stepsRun_ = 0;
};

}  // namespace ward360::app
