#include "app/device_wiring.h"

#include "platform/disk_space.h"

namespace ward360::app {

HeadlessDeviceKit HeadlessDeviceKit::Install() {
  HeadlessDeviceKit kit;
  kit.device_ = &engine::InstallHeadlessDevice();
  kit.network_ = &engine::InstallHeadlessNetwork();
  return kit;
}

void HeadlessDeviceKit::Uninstall() {
  engine::DeviceService::Install(nullptr);
  engine::NetworkService::Install(nullptr);
  engine::DiskSpace::SetOverride(std::nullopt);
}

void HeadlessDeviceKit::ApplySetup(const Setup& s) {
  // The script was checked when parsed: every name here parses.
  if (s.appVersion) device_->SetVersion(*s.appVersion);
  if (s.systemLanguage) device_->SetSystemLanguage(*engine::ParseSystemLanguage(*s.systemLanguage));
  if (s.numberFormat) device_->SetNumberFormat(engine::NumberFormatFromLocale(*s.numberFormat));
  if (s.device) device_->SetDeviceOrientation(*engine::ParseDeviceOrientation(*s.device));
  if (s.screen) device_->screen().SetSize(s.screen->first, s.screen->second);
  if (s.network && network_) network_->SetReachability(*engine::ParseNetworkReachability(*s.network));
  if (s.now) device_->SetNow(*s.now);
  if (s.freeMb) engine::DiskSpace::SetOverride(*s.freeMb);
}

std::string HeadlessDeviceKit::Apply(const Step& s) {
  switch (s.kind) {
    case Step::Kind::Device: device_->SetDeviceOrientation(*engine::ParseDeviceOrientation(s.text)); return {};
    case Step::Kind::Network:
      if (!network_) return "the network is the machine's in this run";
      network_->SetReachability(*engine::ParseNetworkReachability(s.text));
      return {};
    case Step::Kind::Look:
      device_->SetHeadPose(static_cast<float>(s.yaw), static_cast<float>(s.pitch), static_cast<float>(s.roll));
      return {};
    case Step::Kind::Press: device_->input().FeedPress(s.text); return {};
    case Step::Kind::FreeMb: engine::DiskSpace::SetOverride(s.megabytes); return {};
    default: return "not a device step";
  }
}

bool ReadScreen(ScreenView& out) {
  auto& screen = engine::DeviceService::Get().screen();
  out.orientation = std::string(engine::ScreenOrientationName(screen.orientation()));
  out.portrait = screen.autorotateToPortrait();
  out.portraitUpsideDown = screen.autorotateToPortraitUpsideDown();
  out.landscapeLeft = screen.autorotateToLandscapeLeft();
  out.landscapeRight = screen.autorotateToLandscapeRight();
  return true;
}

}  // namespace ward360::app
