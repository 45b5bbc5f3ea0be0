#pragma once
// Brings the XR subsystems up and down through the XR loader manager.
#include "platform/engine.h"

class ManualXRControl {
 public:
  ManualXRControl() = delete;
  // A routine of the component that starts it: initialises the loader, then starts the
  // subsystems; without an active loader it logs the error and ends.
  static engine::Routine StartXR();
  static void StopXR();
};
