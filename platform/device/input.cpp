/*
 * Turns fed events into input state that stays the same for a whole frame. The Feed operations
 * check names and queue events; the hook calls BeginFrame in the input phase, which first ages the
 * last frame's presses and touches, then applies the queue in order, then derives the primary
 * mouse button from the touches. Keys remember the frame in which they went down or up, and the
 * readers compare that with the current frame. Named and mouse buttons share one key map, and the
 * static façades read the installed device's state.
 */
#include "platform/device/input.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "platform/device/device_service.h"
#include "platform/engine/registry.h"
#include "platform/engine/runtime.h"

namespace engine {

namespace {

struct DeviceName {
  DeviceOrientation o;
  std::string_view script, member;
};
// Entries must stay in the order of the enum, since DeviceOrientationName uses the enum value as
// the index.
constexpr std::array<DeviceName, 7> kDeviceNames{{
    {DeviceOrientation::Unknown, "unknown", "Unknown"},
    {DeviceOrientation::Portrait, "portrait", "Portrait"},
    {DeviceOrientation::PortraitUpsideDown, "portrait-upside-down", "PortraitUpsideDown"},
    {DeviceOrientation::LandscapeLeft, "landscape-left", "LandscapeLeft"},
    {DeviceOrientation::LandscapeRight, "landscape-right", "LandscapeRight"},
    {DeviceOrientation::FaceUp, "face-up", "FaceUp"},
    {DeviceOrientation::FaceDown, "face-down", "FaceDown"},
}};

// The mouse button that also drives a named button.
int MouseFor(std::string_view button) {
  if (button == "Fire1") return 0;
  if (button == "Fire2") return 1;
  if (button == "Fire3") return 2;
  return -1;
}

std::string Join(const std::vector<std::string>& names) {
  std::string s;
  for (auto& n : names) s += (s.empty() ? "\"" : ", \"") + n + "\"";
  return s;
}

// Without a runtime the frame is 0. Keys start with both frames at -1, so a key that never moved
// is neither down nor up in frame 0.
int64_t CurrentFrame() { return Runtime::Exists() ? Runtime::Current().frameCount() : 0; }

}  // namespace

std::string_view DeviceOrientationName(DeviceOrientation o) { return kDeviceNames[static_cast<size_t>(o)].script; }

std::optional<DeviceOrientation> ParseDeviceOrientation(std::string_view name) {
  for (auto& n : kDeviceNames)
    if (n.script == name || n.member == name) return n.o;
  return std::nullopt;
}

// The hook captures this, which is sound because InputState cannot be copied.
InputState::InputState() : hook_(Phase::Input, [this] { BeginFrame(Runtime::Current().frameCount()); }) {}

const std::vector<std::string>& InputState::buttonNames() {
  static const std::vector<std::string> names{"Fire1", "Fire2", "Fire3", "Jump", "Submit", "Cancel"};
  return names;
}
const std::vector<std::string>& InputState::axisNames() {
  static const std::vector<std::string> names{"Horizontal", "Vertical", "Mouse X", "Mouse Y", "Mouse ScrollWheel"};
  return names;
}

// Returns the table's own string, which outlives any caller's text, and throws for a name outside
// the table.
const std::string& InputState::CheckButton(std::string_view name) {
  for (auto& n : buttonNames())
    if (n == name) return n;
  throw Error("Input: the button \"" + std::string(name) + "\" is not set up; the buttons are " + Join(buttonNames()));
}

void InputState::CheckMouse(int button) {
  if (button < 0 || button > 2)
    throw Error("Input: there is no mouse button " + std::to_string(button) + "; the buttons are 0, 1 and 2");
}

// These names are not in buttonNames, so a mouse key cannot clash with a named button in keys_.
std::string InputState::MouseKey(int button) { return "mouse" + std::to_string(button); }

bool InputState::KeyHeld(const std::string& k) const {
  auto it = keys_.find(k);
  return it != keys_.end() && it->second.held;
}
// Comparing frames means nothing has to clear the flag: it stops being true once the frame count
// moves on. Looking up with find leaves keys_ unchanged for a button not yet fed.
bool InputState::KeyDown(const std::string& k) const {
  auto it = keys_.find(k);
  return it != keys_.end() && it->second.downFrame == CurrentFrame();
}
bool InputState::KeyUp(const std::string& k) const {
  auto it = keys_.find(k);
  return it != keys_.end() && it->second.upFrame == CurrentFrame();
}

// A named button reads as held through its own key or its mouse button: with mouse button 0 held,
// "Fire1" is held too. The two keys stay separate, so letting one go while the other is held
// leaves the button held.
bool InputState::GetButton(std::string_view name) const {
  int m = MouseFor(CheckButton(name));
  return KeyHeld(std::string(name)) || (m >= 0 && KeyHeld(MouseKey(m)));
}
bool InputState::GetButtonDown(std::string_view name) const {
  int m = MouseFor(CheckButton(name));
  return KeyDown(std::string(name)) || (m >= 0 && KeyDown(MouseKey(m)));
}
bool InputState::GetButtonUp(std::string_view name) const {
  int m = MouseFor(CheckButton(name));
  return KeyUp(std::string(name)) || (m >= 0 && KeyUp(MouseKey(m)));
}
bool InputState::GetMouseButton(int b) const {
  CheckMouse(b);
  return KeyHeld(MouseKey(b));
}
bool InputState::GetMouseButtonDown(int b) const {
  CheckMouse(b);
  return KeyDown(MouseKey(b));
}
bool InputState::GetMouseButtonUp(int b) const {
  CheckMouse(b);
  return KeyUp(MouseKey(b));
}

float InputState::GetAxis(std::string_view name) const {
  bool known = false;
  for (auto& n : axisNames()) known = known || n == name;
  if (!known)
    throw Error("Input: the axis \"" + std::string(name) + "\" is not set up; the axes are " + Join(axisNames()));
  auto it = axes_.find(name);
  // An axis that is set up but has not been fed reads 0.
  return it == axes_.end() ? 0.0f : it->second;
}

// The reference points into touches_, which BeginFrame changes, so it should not be kept past the
// frame.
const Touch& InputState::GetTouch(int index) const {
  ENGINE_CHECK(index >= 0 && index < touchCount(), "GetTouch: index out of range; check touchCount() first");
  return touches_[static_cast<size_t>(index)];
}

// Events keep the order in which they were fed, which matters when several concern the same key or
// finger.
void InputState::Queue(Event e) {
  pending_.push_back(std::move(e));
  hook_.Ensure();
}

void InputState::FeedPress(std::string_view button) { Queue(Event(Event::Kind::Press, CheckButton(button))); }
void InputState::FeedButtonHeld(std::string_view button, bool held) {
  Queue(Event(held ? Event::Kind::Hold : Event::Kind::Release, CheckButton(button)));
}
void InputState::FeedMousePress(int button) {
  CheckMouse(button);
  Queue(Event(Event::Kind::Press, MouseKey(button)));
}
void InputState::FeedMouseHeld(int button, bool held) {
  CheckMouse(button);
  Queue(Event(held ? Event::Kind::Hold : Event::Kind::Release, MouseKey(button)));
}
void InputState::FeedMousePosition(Vector2 pixels) {
  Event e(Event::Kind::MousePosition);
  e.pos = pixels;
  Queue(std::move(e));
}
void InputState::FeedAxis(std::string_view name, float value) {
  (void)GetAxis(name);  // checks the name now, where the mistake is
  Event e(Event::Kind::Axis, std::string(name));
  e.value = value;
  Queue(std::move(e));
}
void InputState::FeedTouchBegin(int fingerId, Vector2 pixels) {
  Event e(Event::Kind::TouchBegin);
  e.finger = fingerId;
  e.pos = pixels;
  Queue(std::move(e));
}
void InputState::FeedTouchMove(int fingerId, Vector2 pixels) {
  Event e(Event::Kind::TouchMove);
  e.finger = fingerId;
  e.pos = pixels;
  Queue(std::move(e));
}
void InputState::FeedTouchEnd(int fingerId) {
  Event e(Event::Kind::TouchEnd);
  e.finger = fingerId;
  Queue(std::move(e));
}

// Moves one key to its new state and stamps the frame only on a real change. Releasing a key that
// is not held therefore reports no up, and pressing a held key reports no second down. A press fed
// on a key that is already held by a hold does not shorten the hold.
void InputState::ApplyKey(const std::string& k, Event::Kind kind, int64_t frame) {
  Key& key = keys_[k];
  if (kind == Event::Kind::Release) {
    // Cancels the automatic release, so an explicit one is not followed by a second up in the next
    // frame.
    key.releaseNext = false;
    if (key.held) {
      key.held = false;
      key.upFrame = frame;
    }
    return;
  }
  if (!key.held) {
    key.held = true;
    key.downFrame = frame;
    // Only a press lets go by itself; a hold waits for its release event.
    key.releaseNext = kind == Event::Kind::Press;
  } else if (kind == Event::Kind::Hold) {
    key.releaseNext = false;  // a press turned into a hold
  }
}

// The order of the steps matters: old presses and touches are settled before new events arrive. A
// button pressed in frame 10 comes up in frame 11, and a new press queued for frame 11 then finds
// it free, so it reads both up and down in that frame.
void InputState::BeginFrame(int64_t frame) {
  // Presses of the last frame come up; touches that ended are gone.
  for (auto& [name, key] : keys_)
    if (key.releaseNext && key.downFrame < frame) {
      key.releaseNext = false;
      key.held = false;
      key.upFrame = frame;
    }
  // An ended touch stays readable for the frame in which it ended and is removed here, at the
  // start of the next.
  std::erase_if(touches_,
                [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  // Remaining touches start the frame as still, and a move event below changes that.
  for (auto& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  // Read after ended touches are gone and before new ones arrive: it tells whether a finger was
  // already down when the frame began.
  bool hadTouch = !touches_.empty();

  auto events = std::move(pending_);
  // A moved-from vector has no guaranteed content, so it is cleared before new events are queued.
  pending_.clear();
  for (auto& e : events) {
    auto find = [&](int id) {
      auto it = std::find_if(touches_.begin(), touches_.end(), [id](const Touch& t) { return t.fingerId == id; });
      return it == touches_.end() ? nullptr : &*it;
    };
    switch (e.kind) {
      case Event::Kind::Press:
      case Event::Kind::Hold:
      case Event::Kind::Release:
        ApplyKey(e.name, e.kind, frame);
        break;
      case Event::Kind::MousePosition:
        mousePosition_ = e.pos;
        break;
      case Event::Kind::Axis:
        axes_[e.name] = e.value;
        break;
      case Event::Kind::TouchBegin:
        // A begin for a finger already in the list is ignored, which keeps finger ids unique.
        if (!find(e.finger)) touches_.push_back({e.finger, e.pos, {}, TouchPhase::Began});
        break;
      case Event::Kind::TouchMove:
        if (Touch* t = find(e.finger)) {
          // Adds up the moves of one frame: from x = 100 to 110 and then 125 gives a delta of 25,
          // not 15.
          t->deltaPosition = t->deltaPosition + (e.pos - t->position);
          t->position = e.pos;
          // A touch that began in this frame stays Began even if it also moved, so readers do not
          // miss its start.
          if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
        }
        break;
      case Event::Kind::TouchEnd:
        if (Touch* t = find(e.finger)) t->phase = TouchPhase::Ended;
        break;
    }
  }

  // The first touch is also the primary mouse button, as on a phone.
  if (!touches_.empty()) {
    const Touch& first = touches_.front();
    // Runs after the events, so while there is a touch its position wins over a mouse position fed
    // for the same frame.
    mousePosition_ = first.position;
    // Applied as a hold, because a press would come up in the next frame while the finger is still
    // down. A second finger arriving later finds hadTouch true and causes no new press.
    if (first.phase == TouchPhase::Began && !hadTouch) ApplyKey(MouseKey(0), Event::Kind::Hold, frame);
    bool allEnded =
        std::all_of(touches_.begin(), touches_.end(), [](const Touch& t) { return t.phase == TouchPhase::Ended; });
    // The button is let go only when no touch is left down: with two fingers, lifting the first
    // keeps it held until the second ends as well.
    if (allEnded) ApplyKey(MouseKey(0), Event::Kind::Release, frame);
  }
}

namespace Input {
namespace {
// Looked up on every call, so the façades follow a newly installed device at once.
InputState& I() { return DeviceService::Get().input(); }
}  // namespace
DeviceOrientation deviceOrientation() { return I().deviceOrientation(); }
bool GetButton(std::string_view name) { return I().GetButton(name); }
bool GetButtonDown(std::string_view name) { return I().GetButtonDown(name); }
bool GetButtonUp(std::string_view name) { return I().GetButtonUp(name); }
bool GetMouseButton(int b) { return I().GetMouseButton(b); }
bool GetMouseButtonDown(int b) { return I().GetMouseButtonDown(b); }
bool GetMouseButtonUp(int b) { return I().GetMouseButtonUp(b); }
float GetAxis(std::string_view name) { return I().GetAxis(name); }
Vector3 mousePosition() { return I().mousePosition(); }
int touchCount() { return I().touchCount(); }
// Returns a copy, so callers may keep it after the touch list changes.
Touch GetTouch(int index) { return I().GetTouch(index); }
}  // namespace Input

namespace Cursor {
CursorLockMode lockState() { return DeviceService::Get().input().cursorLockState; }
// Cursor settings are written directly and do not wait for the input phase as fed events do.
void SetLockState(CursorLockMode m) { DeviceService::Get().input().cursorLockState = m; }
bool visible() { return DeviceService::Get().input().cursorVisible; }
void SetVisible(bool v) { DeviceService::Get().input().cursorVisible = v; }
}  // namespace Cursor

}  // namespace engine
