/*
 * Forwards each call to the service or runtime current at that moment and keeps no state of its
 * own, so a newly installed service is used from the next call on. Device facts come from
 * DeviceService, reachability from NetworkService, and quitting and frame settings from the
 * Runtime. OpenURL is the one function with logic: it applies the address rules, then traces, then
 * calls the device.
 */
#include "platform/device/application.h"

#include "platform/device/device_service.h"
#include "platform/engine/runtime.h"

namespace engine {

namespace Application {
std::string version() { return DeviceService::Get().version(); }
SystemLanguage systemLanguage() { return DeviceService::Get().systemLanguage(); }
NumberFormat numberFormat() { return DeviceService::Get().numberFormat(); }
void OpenURL(std::string_view address) {
  // The rules come first, on every device: the trace says what was opened, and apart from it,
  // what was refused and why.
  OpenUrlCommand rules = BuildOpenUrlCommand(address);
  if (!rules.refused.empty()) {
    // Without a runtime there is no trace, but the refusal still holds. The event carries at most
    // the first 200 characters of the address.
    if (Runtime::Exists())
      Runtime::Current().Trace("url_refused", {{"address", address.substr(0, 200)}, {"reason", rules.refused}});
    return;
  }
  if (Runtime::Exists()) Runtime::Current().Trace("url", {{"address", address}});
  DeviceService::Get().OpenURL(address);
}
void Quit() { Runtime::Current().Quit(); }
int targetFrameRate() { return Runtime::Current().targetFrameRate; }
void SetTargetFrameRate(int fps) { Runtime::Current().targetFrameRate = fps; }
NetworkReachability internetReachability() { return NetworkService::Get().reachability(); }
}  // namespace Application

namespace QualitySettings {
int vSyncCount() { return Runtime::Current().vSyncCount; }
void SetVSyncCount(int n) { Runtime::Current().vSyncCount = n; }
}  // namespace QualitySettings

namespace SystemInfo {
std::string deviceModel() { return DeviceService::Get().deviceModel(); }
std::string operatingSystem() { return DeviceService::Get().operatingSystem(); }
}  // namespace SystemInfo

DateTime LocalNow() { return DeviceService::Get().LocalNow(); }
DateTime UtcNow() { return DeviceService::Get().UtcNow(); }

}  // namespace engine
