#pragma once
// The device: what the application, the screen and the input read. One device service is
// installed per process; the static façades (Application, Screen, Input, Cursor, SystemInfo,
// LocalNow) read it. A headless device holds state that the runner and tests set; the system
// device (the desktop the command runs on) reads the locale, the wall clock and opens addresses
// with xdg-open. Both keep the screen and input state, which a window front end would feed.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/date_time.h"
#include "platform/device/input.h"
#include "platform/device/number_format.h"
#include "platform/device/screen.h"
#include "platform/device/system_language.h"
#include "platform/engine/math.h"
#include "platform/engine/runtime_hook.h"

namespace engine {

class DeviceService {
 public:
  DeviceService();
  virtual ~DeviceService();
  DeviceService(const DeviceService&) = delete;
  DeviceService& operator=(const DeviceService&) = delete;

  virtual SystemLanguage systemLanguage() const = 0;
  virtual NumberFormat numberFormat() const = 0;
  virtual std::string deviceModel() const = 0;
  virtual std::string operatingSystem() const = 0;
  virtual DateTime LocalNow() const = 0;
  virtual DateTime UtcNow() const = 0;
  // Opens the address for the user; the façade has already reported it to the trace.
  virtual void OpenURL(std::string_view address) = 0;

  // The build's version unless set (a session script may set it).
  const std::string& version() const { return version_; }
  void SetVersion(std::string v) { version_ = std::move(v); }

  ScreenState& screen() { return screen_; }
  InputState& input() { return input_; }
  // The device is held differently: the input reports it and an auto-rotating screen follows.
  void SetDeviceOrientation(DeviceOrientation o);

  // Head tracking: once set, the main camera's local rotation is this pose (degrees: yaw about
  // the vertical axis, pitch down positive, roll) at once and in the input phase of every frame.
  void SetHeadPose(float yaw, float pitch, float roll);
  std::optional<Vector3> headPose() const { return headPose_; }  // (pitch, yaw, roll)

  // The installed device; a headless device when none was installed.
  static DeviceService& Get();
  // Takes ownership, replacing the previous device. Null goes back to a fresh headless one.
  static void Install(std::unique_ptr<DeviceService> device);

 private:
  void ApplyHeadPose();
  std::string version_;
  ScreenState screen_;
  InputState input_;
  std::optional<Vector3> headPose_;
  RuntimeHook poseHook_;
};

// State set by the runner and tests. The local clock starts at a set time (2024-01-01 09:00 by
// default) and advances with the runtime's clock; headless, local time is universal time.
class HeadlessDevice : public DeviceService {
 public:
  SystemLanguage systemLanguage() const override { return language_; }
  NumberFormat numberFormat() const override { return numberFormat_; }
  std::string deviceModel() const override { return deviceModel_; }
  std::string operatingSystem() const override { return operatingSystem_; }
  DateTime LocalNow() const override;
  DateTime UtcNow() const override { return LocalNow(); }
  void OpenURL(std::string_view address) override { openedUrls_.emplace_back(address); }

  void SetSystemLanguage(SystemLanguage l) { language_ = l; }
  void SetNumberFormat(NumberFormat f) { numberFormat_ = std::move(f); }
  void SetDeviceModel(std::string m) { deviceModel_ = std::move(m); }
  void SetOperatingSystem(std::string s) { operatingSystem_ = std::move(s); }
  // From now on the local clock reads `now`, then advances with the runtime's clock.
  void SetNow(DateTime now);
  // "yyyy-MM-dd HH:mm"; false for a text that is not such a date.
  bool SetNow(std::string_view text);
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }

 private:
  SystemLanguage language_ = SystemLanguage::English;
  NumberFormat numberFormat_;
  std::string deviceModel_ = "ward360 headless device";
  std::string operatingSystem_ = "Linux (headless)";
  DateTime start_{2024, 1, 1, 9, 0, 0};
  double startRuntimeTime_ = 0;
  std::vector<std::string> openedUrls_;
};

// Installs a fresh headless device and returns it.
HeadlessDevice& InstallHeadlessDevice();
// The desktop this runs on: language from the locale environment, the wall clock, the machine's
// model and kernel, and addresses opened with xdg-open.
std::unique_ptr<DeviceService> MakeSystemDevice();

// The command that opens an address: xdg-open with the address as its one argument, started
// without a shell. Only web and mail addresses are opened; for anything else (a file, another
// scheme, an option-like text) the reason is returned instead and nothing runs.
struct OpenUrlCommand {
  std::vector<std::string> argv;  // empty when refused
  std::string refused;
};
OpenUrlCommand BuildOpenUrlCommand(std::string_view address);

}  // namespace engine
