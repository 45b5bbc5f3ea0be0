#pragma once
// The gaze pointer: the centre of the view points at the interface. The control it rests on is
// highlighted, a progress runs from 0 to 1 over the dwell time, and then the control is clicked
// once (or, for a draggable control, dragged every frame).
//
// The controls are held by their scene objects, and forgotten as soon as an object is freed, so
// a control destroyed while gazed at never leaves a dangling pointer behind.
#include <vector>

#include "platform/engine.h"
#include "platform/widgets.h"

class EyeRaycaster : public engine::Component {
 public:
  float m_loadingTime = 1;
  engine::SceneEvent<float> m_onLoad;
  float m_elapsedTime = 0;
  // The objects of the control just clicked and of the control under the gaze.
  engine::GameObject* m_excluded = nullptr;
  engine::GameObject* m_currentSelectable = nullptr;
  engine::RaycastResult m_currentRaycastResult;
  engine::PointerEventData m_pointerEvent;

  // Where the pointer is: the centre of one eye's picture, or of the screen while no XR
  // display runs (a viewer whose XR failed still points).
  static engine::Vector2 PointerPosition();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void Select(engine::GameObject* s, engine::GameObject* exclude);
  static void Bind(engine::ClassBuilder<EyeRaycaster>& c);

 private:
  static void OnObjectFreed(engine::GameObject& o);
  static std::vector<EyeRaycaster*>& Live();
};
