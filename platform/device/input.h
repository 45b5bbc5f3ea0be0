#pragma once
// Device input: how the device is held, touches, mouse buttons and position, named buttons and
// axes, and the cursor. Whoever feeds the input (the headless runner, tests, a window front end)
// calls the Feed* operations; what they feed takes effect in the input phase of the next frame,
// so every component of a frame sees the same input. A pressed button is down in exactly that
// frame, held in it, and up in the frame after.
//
// Named buttons are mapped as engine users expect: "Fire1", "Fire2" and "Fire3" are also the
// mouse buttons 0, 1 and 2, and the first touch is also mouse button 0. A name that is not set up
// is misuse and throws engine::Error listing the names that are.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/runtime_hook.h"

namespace engine {

enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };

// "unknown", "portrait", "portrait-upside-down", "landscape-left", "landscape-right", "face-up",
// "face-down".
std::string_view DeviceOrientationName(DeviceOrientation o);
// The names above or the member names ("FaceUp").
std::optional<DeviceOrientation> ParseDeviceOrientation(std::string_view name);

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };
struct Touch {
  int fingerId = 0;
  Vector2 position;  // pixels, from the bottom left corner
  Vector2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
};

enum class CursorLockMode { None, Locked, Confined };

class InputState {
 public:
  InputState();
  InputState(const InputState&) = delete;
  InputState& operator=(const InputState&) = delete;

  static const std::vector<std::string>& buttonNames();
  static const std::vector<std::string>& axisNames();

  // ---- read ----
  DeviceOrientation deviceOrientation() const { return deviceOrientation_; }
  bool GetButton(std::string_view name) const;
  bool GetButtonDown(std::string_view name) const;
  bool GetButtonUp(std::string_view name) const;
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  float GetAxis(std::string_view name) const;
  Vector3 mousePosition() const { return {mousePosition_.x, mousePosition_.y, 0}; }
  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& GetTouch(int index) const;  // asserts the index
  CursorLockMode cursorLockState = CursorLockMode::None;
  bool cursorVisible = true;

  // ---- feed (takes effect in the next frame's input phase) ----
  void FeedPress(std::string_view button);  // down next frame, up the frame after
  void FeedButtonHeld(std::string_view button, bool held);
  void FeedMousePress(int button);
  void FeedMouseHeld(int button, bool held);
  void FeedMousePosition(Vector2 pixels);
  void FeedAxis(std::string_view name, float value);  // kept until fed again
  void FeedTouchBegin(int fingerId, Vector2 pixels);
  void FeedTouchMove(int fingerId, Vector2 pixels);
  void FeedTouchEnd(int fingerId);
  // At once: the device's own sensors, not a frame's events.
  void SetDeviceOrientation(DeviceOrientation o) { deviceOrientation_ = o; }

  // The input phase of frame `frame` (run by the input's own hook).
  void BeginFrame(int64_t frame);

 private:
  struct Key {
    bool held = false;
    bool releaseNext = false;  // a press: up in the frame after it went down
    int64_t downFrame = -1, upFrame = -1;
  };
  struct Event {
    enum class Kind { Press, Hold, Release, MousePosition, Axis, TouchBegin, TouchMove, TouchEnd } kind;
    std::string name;  // button or axis ("mouse0".."mouse2" for mouse buttons)
    float value = 0;
    Vector2 pos{};
    int finger = 0;
    explicit Event(Kind k, std::string n = {}) : kind(k), name(std::move(n)) {}
  };
  void Queue(Event e);
  static std::string MouseKey(int button);
  static const std::string& CheckButton(std::string_view name);
  static void CheckMouse(int button);
  bool KeyHeld(const std::string& k) const;
  bool KeyDown(const std::string& k) const;
  bool KeyUp(const std::string& k) const;
  void ApplyKey(const std::string& k, Event::Kind kind, int64_t frame);

  DeviceOrientation deviceOrientation_ = DeviceOrientation::Portrait;
  std::map<std::string, Key, std::less<>> keys_;
  std::map<std::string, float, std::less<>> axes_;
  std::vector<Touch> touches_;
  Vector2 mousePosition_;
  std::vector<Event> pending_;
  RuntimeHook hook_;
};

// The usual static façades over the installed device's input.
namespace Input {
DeviceOrientation deviceOrientation();
bool GetButton(std::string_view name);
bool GetButtonDown(std::string_view name);
bool GetButtonUp(std::string_view name);
bool GetMouseButton(int button);
bool GetMouseButtonDown(int button);
bool GetMouseButtonUp(int button);
float GetAxis(std::string_view name);
Vector3 mousePosition();
int touchCount();
Touch GetTouch(int index);
}  // namespace Input

namespace Cursor {
CursorLockMode lockState();
void SetLockState(CursorLockMode m);
bool visible();
void SetVisible(bool v);
}  // namespace Cursor

}  // namespace engine
