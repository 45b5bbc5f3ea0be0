#pragma once
// In a content scene, looking at the trigger object opens the hidden menu and looking at any other
// collider closes it; looking at nothing changes nothing. The trigger is the object that carries
// a RaycastFormenu of its own: that one is a marker only, with neither a camera nor a controller
// set, and checks nothing.
#include "platform/device.h"
#include "platform/engine.h"
#include "playback/Main_content.h"

class RaycastFormenu : public engine::Component {
 public:
  engine::Ref<Main_content> mainscript;
  engine::Ref<engine::Camera> cam;
  float ti = 0;
  float stepti = 0.5f;

  void Update() override;
  // Whether this one checks, or only marks its object as the trigger.
  bool isMarker() const { return !mainscript || !cam; }
  static void Bind(engine::ClassBuilder<RaycastFormenu>& c);
};
