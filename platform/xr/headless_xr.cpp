/*
 * Simulates a headset in memory: it keeps loader, subsystem, viewer-parameter and button state and
 * records what is asked of it. Initialisation ends through tasks posted to the runtime, while
 * scans and button presses are frame numbers compared with the current frame at each query.
 * Commands are appended to an ordered call list and the polled queries are counted by name. All of
 * this state sits in one shared Core, which posted tasks hold only weakly.
 */
#include "platform/device/device_service.h"
#include "platform/engine/runtime.h"
#include "platform/engine/service_slot.h"
#include "platform/xr.h"

namespace engine {

namespace {
ServiceSlot<XRService>& Slot() {
  static ServiceSlot<XRService> slot("engine::XRService::Install()", []() -> std::unique_ptr<XRService> {
    return std::make_unique<HeadlessXR>();
  });
  return slot;
}
int64_t NowFrame() { return Runtime::Exists() ? Runtime::Current().frameCount() : 0; }
}  // namespace

XRService& XRService::Get() { return Slot().Get(); }

void XRService::Install(std::unique_ptr<XRService> service) { Slot().Install(std::move(service)); }

HeadlessXR& InstallHeadlessXR() {
  auto x = std::make_unique<HeadlessXR>();
  HeadlessXR& ref = *x;
  XRService::Install(std::move(x));
  return ref;
}

struct HeadlessXR::Core {
  XRLoader loader{"Headless XR Loader"};
  bool loaderAvailable = true;
  int initializeFrames = 1;
  OperationHandle<void> initializing;  // in flight or done
  bool initialized = false;
  bool active = false;  // the loader started
  bool running = false;
  bool paramsSaved = false, paramsNew = false;
  int64_t scanDoneFrame = -1;  // the scan's result arrives in this frame
  int64_t gearFrame = -1, closeFrame = -1;
  std::vector<std::string> calls;
  std::map<std::string, int, std::less<>> queries;

  // Applied when someone asks, not by a timer: a scan begun in frame 10 is due in 11, and the
  // first query from then on sets both flags. The reset to -1 makes one scan count once, so
  // paramsNew stays cleared after a reload.
  void ScanArrives() {
    if (scanDoneFrame >= 0 && NowFrame() >= scanDoneFrame) {
      scanDoneFrame = -1;
      paramsSaved = paramsNew = true;
    }
  }
};

HeadlessXR::HeadlessXR() : core_(std::make_shared<Core>()) {}
HeadlessXR::~HeadlessXR() = default;

void HeadlessXR::Record(std::string call) {
  if (Runtime::Exists()) Runtime::Current().Trace("xr", {{"call", call}});
  core_->calls.push_back(std::move(call));
}

void HeadlessXR::Count(std::string_view query) {
  auto it = core_->queries.find(query);
  if (it == core_->queries.end())
    core_->queries.emplace(std::string(query), 1);
  else
    ++it->second;
}

OperationHandle<void> HeadlessXR::InitializeLoader() {
  Record("InitializeLoader");
  Core& c = *core_;
  if (c.initializing.state()) return c.initializing;  // in flight, or already done
  c.initializing = OperationHandle<void>::Create();
  auto h = c.initializing;
  if (!Runtime::Exists()) {
    c.initialized = true;
    c.active = c.loaderAvailable;
    h.state()->Succeed();
    return h;
  }
  // At least one frame passes, even for a setting of 0 or less: from frame 10, a setting of 3 is
  // due in frame 13.
  PostInitialisation(core_, h, NowFrame() + std::max(c.initializeFrames, 1));
  return h;
}

// Posts itself again until the due frame. The weak pointer keeps a waiting task from holding the
// state alive once the service has gone.
void HeadlessXR::PostInitialisation(std::weak_ptr<Core> weak, OperationHandle<void> h, int64_t due) {
  Runtime::Current().Post([weak, h, due] {
    auto core = weak.lock();
    if (!core || core->initializing.state() != h.state()) return;  // replaced or deinitialised
    if (NowFrame() < due) {
      PostInitialisation(weak, h, due);
      return;
    }
    // Set before Succeed, so that code the success wakes finds the result in place. An unavailable
    // loader still completes the initialisation and shows only as a null activeLoader().
    core->initialized = true;
    core->active = core->loaderAvailable;
    h.state()->Succeed();
  });
}

bool HeadlessXR::isInitializationComplete() const { return core_->initialized; }
XRLoader* HeadlessXR::activeLoader() const { return core_->active ? &core_->loader : nullptr; }

void HeadlessXR::StartSubsystems() {
  Record("StartSubsystems");
  if (core_->active) core_->running = true;
}

void HeadlessXR::StopSubsystems() {
  Record("StopSubsystems");
  core_->running = false;
}

void HeadlessXR::DeinitializeLoader() {
  Record("DeinitializeLoader");
  Core& c = *core_;
  c.running = false;
  c.active = false;
  c.initialized = false;
  // A waiting caller gets a failure instead of waiting for ever. Emptying the handle afterwards
  // makes the posted task give up and lets the next InitializeLoader start afresh.
  if (c.initializing.state() && !c.initializing.IsDone()) c.initializing.state()->Fail("the loader was deinitialised");
  c.initializing = {};
}

bool HeadlessXR::subsystemsRunning() const { return core_->running; }

int HeadlessXR::eyeTextureWidth() const { return core_->running ? DeviceService::Get().screen().width() : 0; }
int HeadlessXR::eyeTextureHeight() const { return core_->running ? DeviceService::Get().screen().height() : 0; }

bool HeadlessXR::IsDeviceParamsSaved() {
  Count("IsDeviceParamsSaved");
  core_->ScanArrives();
  return core_->paramsSaved;
}

void HeadlessXR::ScanDeviceParams() {
  Record("ScanDeviceParams");
  core_->scanDoneFrame = NowFrame() + 1;
}

bool HeadlessXR::IsViewerNewParams() {
  Count("IsViewerNewParams");
  core_->ScanArrives();
  return core_->paramsNew;
}

void HeadlessXR::ReloadDeviceParams() {
  Record("ReloadDeviceParams");
  // A scan that is due is taken in first; otherwise its flag would be raised by the next query,
  // after this reload.
  core_->ScanArrives();
  core_->paramsNew = false;
}

bool HeadlessXR::IsGearButtonPressed() {
  Count("IsGearButtonPressed");
  // True for one frame only: pressed in frame 10, it reads true throughout 11 and false again in
  // 12.
  return core_->gearFrame == NowFrame();
}

bool HeadlessXR::IsCloseButtonPressed() {
  Count("IsCloseButtonPressed");
  return core_->closeFrame == NowFrame();
}

void HeadlessXR::SetLoaderAvailable(bool available) { core_->loaderAvailable = available; }
void HeadlessXR::SetInitializeFrames(int frames) { core_->initializeFrames = frames; }
void HeadlessXR::SetDeviceParamsSaved(bool saved) { core_->paramsSaved = saved; }
void HeadlessXR::PressGearButton() { core_->gearFrame = NowFrame() + 1; }
void HeadlessXR::PressCloseButton() { core_->closeFrame = NowFrame() + 1; }
const std::vector<std::string>& HeadlessXR::calls() const { return core_->calls; }

int HeadlessXR::queryCount(std::string_view query) const {
  auto it = core_->queries.find(query);
  return it == core_->queries.end() ? 0 : it->second;
}

}  // namespace engine
