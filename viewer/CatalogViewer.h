#pragma once
// The switch of the catalog viewer from the flat view to VR viewer mode: 3 seconds after the
// phone is turned to landscape, or at once on a return from a content ("isVRPlatform" 1).
#include <vector>

#include "platform/curved_canvas.h"
#include "platform/engine.h"

class Tips;

class CatalogViewer : public engine::Component {
 public:
  engine::GameObject* warningUI = nullptr;
  engine::GameObject* warningUILand = nullptr;
  engine::GameObject* GuideUI = nullptr;
  engine::GameObject* xrInitObject = nullptr;
  engine::GameObject* GVRcamera = nullptr;
  engine::GameObject* EyeRaycasterObject = nullptr;
  engine::GameObject* NormalCamera = nullptr;
  std::vector<engine::CurvedCanvas*> curvedUISettings;
  engine::GameObject* cardboardIcon = nullptr;
  engine::GameObject* invertedCardboardIcon = nullptr;
  engine::GameObject* AllsceneObj = nullptr;
  Tips* tips = nullptr;
  engine::GameObject* tipGO = nullptr;
  bool flag = false;

  void Start() override;
  void Update() override;
  void GVRcardset();
  void OnApplicationQuit() override;
  static void Bind(engine::ClassBuilder<CatalogViewer>& c);
};
