#pragma once
// XR: the loader manager (initialise a loader as an awaited step, the active loader, start and
// stop the subsystems, deinitialise), the XR display's eye texture size, and the phone viewer's
// SDK (device parameters saved, scan, new parameters, reload, the viewer's gear and close
// buttons). The system reaches them through the XRManager, XRSettings and CardboardApi façades
// over the installed XR service; a headless one serves when none is installed.
//
//   co_await engine::XRManager::InitializeLoader();
//   if (!engine::XRManager::activeLoader()) { ... }
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/operation.h"

namespace engine {

class XRLoader {
 public:
  explicit XRLoader(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

class XRService {
 public:
  virtual ~XRService() = default;

  // ---- loader manager ----
  // Completes on the main thread; afterwards activeLoader() is the loader, or null when none
  // could start. Asked again while initialising, the same operation.
  virtual OperationHandle<void> InitializeLoader() = 0;
  virtual bool isInitializationComplete() const = 0;
  virtual XRLoader* activeLoader() const = 0;
  virtual void StartSubsystems() = 0;
  virtual void StopSubsystems() = 0;
  virtual void DeinitializeLoader() = 0;
  virtual bool subsystemsRunning() const = 0;

  // ---- display: pixels of one eye's picture; 0 while the subsystems do not run ----
  virtual int eyeTextureWidth() const = 0;
  virtual int eyeTextureHeight() const = 0;

  // ---- the viewer's SDK ----
  virtual bool IsDeviceParamsSaved() = 0;
  virtual void ScanDeviceParams() = 0;
  virtual bool IsViewerNewParams() = 0;
  virtual void ReloadDeviceParams() = 0;
  // Pressed in this frame.
  virtual bool IsGearButtonPressed() = 0;
  virtual bool IsCloseButtonPressed() = 0;

  // The installed service; a headless one when none was installed.
  static XRService& Get();
  // Takes ownership, replacing the previous service. Null goes back to a fresh headless one.
  static void Install(std::unique_ptr<XRService> service);
};

namespace XRManager {
inline OperationHandle<void> InitializeLoader() { return XRService::Get().InitializeLoader(); }
inline bool isInitializationComplete() { return XRService::Get().isInitializationComplete(); }
inline XRLoader* activeLoader() { return XRService::Get().activeLoader(); }
inline void StartSubsystems() { XRService::Get().StartSubsystems(); }
inline void StopSubsystems() { XRService::Get().StopSubsystems(); }
inline void DeinitializeLoader() { XRService::Get().DeinitializeLoader(); }
}  // namespace XRManager

namespace XRSettings {
inline int eyeTextureWidth() { return XRService::Get().eyeTextureWidth(); }
inline int eyeTextureHeight() { return XRService::Get().eyeTextureHeight(); }
}  // namespace XRSettings

namespace CardboardApi {
inline bool IsDeviceParamsSaved() { return XRService::Get().IsDeviceParamsSaved(); }
inline void ScanDeviceParams() { XRService::Get().ScanDeviceParams(); }
inline bool IsViewerNewParams() { return XRService::Get().IsViewerNewParams(); }
inline void ReloadDeviceParams() { XRService::Get().ReloadDeviceParams(); }
inline bool IsGearButtonPressed() { return XRService::Get().IsGearButtonPressed(); }
inline bool IsCloseButtonPressed() { return XRService::Get().IsCloseButtonPressed(); }
}  // namespace CardboardApi

// Records every action (initialise, start, stop, deinitialise, scan, reload) in calls() and as an
// "xr" trace event (call), and counts the per-frame queries. The loader starts a number of frames
// after it is asked (1 by default) when a loader is available (by default). A scan completes in
// the next frame: the parameters are then saved and new until reloaded. The eye texture is the
// screen's size while the subsystems run.
class HeadlessXR : public XRService {
 public:
  HeadlessXR();
  ~HeadlessXR() override;

  OperationHandle<void> InitializeLoader() override;
  bool isInitializationComplete() const override;
  XRLoader* activeLoader() const override;
  void StartSubsystems() override;
  void StopSubsystems() override;
  void DeinitializeLoader() override;
  bool subsystemsRunning() const override;
  int eyeTextureWidth() const override;
  int eyeTextureHeight() const override;
  bool IsDeviceParamsSaved() override;
  void ScanDeviceParams() override;
  bool IsViewerNewParams() override;
  void ReloadDeviceParams() override;
  bool IsGearButtonPressed() override;
  bool IsCloseButtonPressed() override;

  // ---- for the runner and tests ----
  void SetLoaderAvailable(bool available);
  void SetInitializeFrames(int frames);
  void SetDeviceParamsSaved(bool saved);
  // The button reads as pressed in the next frame (exactly that frame).
  void PressGearButton();
  void PressCloseButton();
  const std::vector<std::string>& calls() const;
  int queryCount(std::string_view query) const;

 private:
  struct Core;
  // Completes the initialisation from the main-thread queue once its frame has come.
  static void PostInitialisation(std::weak_ptr<Core> weak, OperationHandle<void> h, int64_t due);
  void Record(std::string call);
  void Count(std::string_view query);
  std::shared_ptr<Core> core_;
};

// Installs a fresh headless XR service and returns it.
HeadlessXR& InstallHeadlessXR();

}  // namespace engine
