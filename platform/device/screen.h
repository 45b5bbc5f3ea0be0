#pragma once
// The screen: the orientation setting (a fixed orientation or auto-rotation limited by four
// flags), the orientation it is drawn in, its size in pixels in that orientation, sleep time-out
// and brightness. Changes of the setting, the flags or the drawn orientation report a "screen"
// trace event with orientation, drawn, and the four flags autorotate_portrait,
// autorotate_portrait_upside_down, autorotate_landscape_left, autorotate_landscape_right.
#include <optional>
#include <string_view>

namespace engine {

enum class DeviceOrientation;

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

// "portrait", "portrait-upside-down", "landscape-left", "landscape-right", "auto-rotation".
std::string_view ScreenOrientationName(ScreenOrientation o);
// The names above or the member names ("LandscapeLeft").
std::optional<ScreenOrientation> ParseScreenOrientation(std::string_view name);

namespace SleepTimeout {
constexpr int NeverSleep = -1;
constexpr int SystemSetting = -2;
}  // namespace SleepTimeout

class ScreenState {
 public:
  ScreenState();
  ScreenState(const ScreenState&) = delete;
  ScreenState& operator=(const ScreenState&) = delete;

  ScreenOrientation orientation() const { return orientation_; }
  void SetOrientation(ScreenOrientation o);
  bool autorotateToPortrait() const { return allow_[0]; }
  bool autorotateToPortraitUpsideDown() const { return allow_[1]; }
  bool autorotateToLandscapeLeft() const { return allow_[2]; }
  bool autorotateToLandscapeRight() const { return allow_[3]; }
  void SetAutorotateToPortrait(bool on) { SetAllowed(0, on); }
  void SetAutorotateToPortraitUpsideDown(bool on) { SetAllowed(1, on); }
  void SetAutorotateToLandscapeLeft(bool on) { SetAllowed(2, on); }
  void SetAutorotateToLandscapeRight(bool on) { SetAllowed(3, on); }
  // Never AutoRotation: the orientation the picture is drawn in now.
  ScreenOrientation drawnOrientation() const { return drawn_; }

  int width() const;
  int height() const;
  // Width and height as seen in the current drawn orientation.
  void SetSize(int width, int height);

  int sleepTimeout = SleepTimeout::SystemSetting;
  float brightness() const { return brightness_; }
  void SetBrightness(float b);  // clamped to 0..1

  // The device was turned: with auto-rotation the screen follows where the flags allow.
  void DeviceTurned(DeviceOrientation d);

 private:
  void SetAllowed(int i, bool on);
  bool Allowed(ScreenOrientation o) const;
  void Resolve();
  void Report();

  ScreenOrientation orientation_ = ScreenOrientation::AutoRotation;
  ScreenOrientation drawn_ = ScreenOrientation::Portrait;
  bool allow_[4] = {true, true, true, true};
  std::optional<ScreenOrientation> device_;         // last turn of the device to one of the four
  int naturalWidth_ = 1080, naturalHeight_ = 1920;  // portrait
  float brightness_ = 1;
};

// The usual static façade over the installed device's screen.
namespace Screen {
ScreenOrientation orientation();
void SetOrientation(ScreenOrientation o);
bool autorotateToPortrait();
bool autorotateToPortraitUpsideDown();
bool autorotateToLandscapeLeft();
bool autorotateToLandscapeRight();
void SetAutorotateToPortrait(bool on);
void SetAutorotateToPortraitUpsideDown(bool on);
void SetAutorotateToLandscapeLeft(bool on);
void SetAutorotateToLandscapeRight(bool on);
int width();
int height();
int sleepTimeout();
void SetSleepTimeout(int t);
float brightness();
void SetBrightness(float b);
}  // namespace Screen

}  // namespace engine
