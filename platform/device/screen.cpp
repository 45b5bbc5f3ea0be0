/*
 * Keeps the screen's orientation, size, sleep time-out and brightness, and works out which
 * orientation the picture is drawn in. A new setting, a changed auto-rotation flag or a turn of
 * the device is stored first, then Resolve, the only writer of the drawn orientation, derives it
 * from all three, and Report traces the outcome. The size is stored for portrait and swapped on
 * the way in and out while the picture is landscape. The Screen functions forward to the state
 * held by the device service.
 */
#include "platform/device/screen.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/device/device_service.h"
#include "platform/device/input.h"
#include "platform/engine/runtime.h"

namespace engine {

namespace {

struct OrientationName {
  ScreenOrientation o;
  std::string_view script, member;
};
// Rows stay in the enum's order, because ScreenOrientationName indexes the table by the enum's
// value.
constexpr std::array<OrientationName, 5> kNames{{
    {ScreenOrientation::Portrait, "portrait", "Portrait"},
    {ScreenOrientation::PortraitUpsideDown, "portrait-upside-down", "PortraitUpsideDown"},
    {ScreenOrientation::LandscapeLeft, "landscape-left", "LandscapeLeft"},
    {ScreenOrientation::LandscapeRight, "landscape-right", "LandscapeRight"},
    {ScreenOrientation::AutoRotation, "auto-rotation", "AutoRotation"},
}};

bool IsLandscape(ScreenOrientation o) {
  return o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight;
}

std::optional<ScreenOrientation> ScreenFor(DeviceOrientation d) {
  switch (d) {
    case DeviceOrientation::Portrait:
      return ScreenOrientation::Portrait;
    case DeviceOrientation::PortraitUpsideDown:
      return ScreenOrientation::PortraitUpsideDown;
    case DeviceOrientation::LandscapeLeft:
      return ScreenOrientation::LandscapeLeft;
    case DeviceOrientation::LandscapeRight:
      return ScreenOrientation::LandscapeRight;
    default:
      return std::nullopt;  // flat or unknown: the screen keeps its orientation
  }
}

}  // namespace

std::string_view ScreenOrientationName(ScreenOrientation o) { return kNames[static_cast<size_t>(o)].script; }

std::optional<ScreenOrientation> ParseScreenOrientation(std::string_view name) {
  for (auto& n : kNames)
    if (n.script == name || n.member == name) return n.o;
  return std::nullopt;
}

ScreenState::ScreenState() = default;

void ScreenState::SetOrientation(ScreenOrientation o) {
  if (o == orientation_) return;
  orientation_ = o;
  Resolve();
  Report();
}

void ScreenState::SetAllowed(int i, bool on) {
  // An unchanged flag leaves no trace; a changed one is reported even if the picture stays put, as
  // the event carries the flags.
  if (allow_[i] == on) return;
  allow_[i] = on;
  Resolve();
  Report();
}

bool ScreenState::Allowed(ScreenOrientation o) const {
  // The first four enum values double as indexes into allow_, in the order the setters use.
  // AutoRotation is 4, past the end, so it is ruled out before the lookup.
  return o != ScreenOrientation::AutoRotation && allow_[static_cast<int>(o)];
}

void ScreenState::DeviceTurned(DeviceOrientation d) {
  auto s = ScreenFor(d);
  if (!s) return;
  // Remembered even while the orientation is fixed or the flag is off: a device turned to
  // landscape-left under a fixed portrait shows landscape-left as soon as auto-rotation is set.
  device_ = s;
  auto before = drawn_;
  Resolve();
  // A turn changes neither the setting nor the flags, so only a different picture is worth an
  // event.
  if (drawn_ != before) Report();
}

// A fixed orientation wins and ignores the flags. Under auto-rotation the order is the device's
// last turn, then the orientation already drawn, then the first allowed one in the list below.
// With all four flags off nothing matches and the picture stays as it is.
void ScreenState::Resolve() {
  if (orientation_ != ScreenOrientation::AutoRotation) {
    drawn_ = orientation_;
    return;
  }
  if (device_ && Allowed(*device_)) {
    drawn_ = *device_;
    return;
  }
  if (Allowed(drawn_)) return;
  // Reached when the drawn orientation has lost its flag: landscape-left switched off, with no
  // other turn remembered, falls to portrait if that is allowed.
  for (auto o : {ScreenOrientation::Portrait, ScreenOrientation::LandscapeLeft, ScreenOrientation::LandscapeRight,
                 ScreenOrientation::PortraitUpsideDown})
    if (Allowed(o)) {
      drawn_ = o;
      return;
    }
}

// The default 1080 by 1920 reads as 1920 by 1080 in landscape.
int ScreenState::width() const { return IsLandscape(drawn_) ? naturalHeight_ : naturalWidth_; }
int ScreenState::height() const { return IsLandscape(drawn_) ? naturalWidth_ : naturalHeight_; }

void ScreenState::SetSize(int w, int h) {
  // At least one pixel each way, so neither dimension is ever zero or negative.
  w = std::max(w, 1);
  h = std::max(h, 1);
  // The arguments describe the picture as drawn: 1920 by 1080 given in landscape is stored as 1080
  // by 1920, and width() still returns 1920. The swap uses the orientation at the time of the
  // call.
  if (IsLandscape(drawn_)) std::swap(w, h);
  naturalWidth_ = w;
  naturalHeight_ = h;
}

void ScreenState::SetBrightness(float b) { brightness_ = std::clamp(b, 0.0f, 1.0f); }

void ScreenState::Report() {
  // The state can change before a runtime exists; such changes take effect but are not traced.
  if (!Runtime::Exists() || !Runtime::Current().tracing()) return;
  Runtime::Current().Trace("screen", {{"orientation", ScreenOrientationName(orientation_)},
                                      {"drawn", ScreenOrientationName(drawn_)},
                                      {"autorotate_portrait", allow_[0]},
                                      {"autorotate_portrait_upside_down", allow_[1]},
                                      {"autorotate_landscape_left", allow_[2]},
                                      {"autorotate_landscape_right", allow_[3]}});
}

namespace Screen {
namespace {
// Fetched on each call and not kept, so the functions follow whichever service Get() returns at
// that moment.
ScreenState& S() { return DeviceService::Get().screen(); }
}  // namespace
ScreenOrientation orientation() { return S().orientation(); }
void SetOrientation(ScreenOrientation o) { S().SetOrientation(o); }
bool autorotateToPortrait() { return S().autorotateToPortrait(); }
bool autorotateToPortraitUpsideDown() { return S().autorotateToPortraitUpsideDown(); }
bool autorotateToLandscapeLeft() { return S().autorotateToLandscapeLeft(); }
bool autorotateToLandscapeRight() { return S().autorotateToLandscapeRight(); }
void SetAutorotateToPortrait(bool on) { S().SetAutorotateToPortrait(on); }
void SetAutorotateToPortraitUpsideDown(bool on) { S().SetAutorotateToPortraitUpsideDown(on); }
void SetAutorotateToLandscapeLeft(bool on) { S().SetAutorotateToLandscapeLeft(on); }
void SetAutorotateToLandscapeRight(bool on) { S().SetAutorotateToLandscapeRight(on); }
int width() { return S().width(); }
int height() { return S().height(); }
int sleepTimeout() { return S().sleepTimeout; }
void SetSleepTimeout(int t) { S().sleepTimeout = t; }
float brightness() { return S().brightness(); }
void SetBrightness(float b) { S().SetBrightness(b); }
}  // namespace Screen

}  // namespace engine
