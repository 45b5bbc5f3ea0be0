#pragma once
// The usual static façades for the application, quality settings, system information and the
// local date and time, over the installed device and network services and the runtime.
#include <string>
#include <string_view>

#include "platform/device/date_time.h"
#include "platform/device/network.h"
#include "platform/device/number_format.h"
#include "platform/device/system_language.h"

namespace engine {

namespace Application {
std::string version();
SystemLanguage systemLanguage();
// The device's current number format (decimal separator).
NumberFormat numberFormat();
// Has the device open a web or mail address and reports a "url" trace event (address); any other
// is refused with a "url_refused" event (address, reason) and never reaches the device.
void OpenURL(std::string_view address);
// The runtime quits at the end of this frame (quit calls run).
void Quit();
int targetFrameRate();
void SetTargetFrameRate(int fps);
NetworkReachability internetReachability();
}  // namespace Application

namespace QualitySettings {
int vSyncCount();
void SetVSyncCount(int n);
}  // namespace QualitySettings

namespace SystemInfo {
std::string deviceModel();
std::string operatingSystem();
}  // namespace SystemInfo

// The device's local date and time, and universal time.
DateTime LocalNow();
DateTime UtcNow();

}  // namespace engine
