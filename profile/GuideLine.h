#pragma once
// The guide panel, shown on the first two runs of its scene.
#include "platform/engine.h"

namespace VelApp {

class GuideLine : public engine::Component {
 public:
  engine::GameObject* guideUIgo = nullptr;
  void Start() override;
  static void Bind(engine::ClassBuilder<GuideLine>& c) { c.Field("guideUIgo", &GuideLine::guideUIgo); }
};

}  // namespace VelApp
