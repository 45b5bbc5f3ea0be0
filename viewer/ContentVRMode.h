#pragma once
// A content scene in the viewer: when it opens in VR (the XR subsystems running, as after the
// catalog viewer entered VR, or "isVRPlatform" 1 kept from it), the flat view's objects go, the
// stereo rig, the gaze pointer and the menu trigger come, and the curved canvases take the gaze.
// Otherwise the scene stays as made, for the phone in the hand.
#include <vector>

#include "platform/curved_canvas.h"
#include "platform/engine.h"

class ContentVRMode : public engine::Component {
 public:
  std::vector<engine::GameObject*> vrObjects;
  std::vector<engine::GameObject*> flatObjects;
  // Shown in VR only while XR does not run yet (the content was opened without the catalog).
  engine::GameObject* xrInitObject = nullptr;
  std::vector<engine::CurvedCanvas*> curvedCanvases;

  void Start() override;
  static bool InVR();
  static void Bind(engine::ClassBuilder<ContentVRMode>& c);
};
