#include "viewer/HeadSetRotDetector.h"

#include <algorithm>
#include <cmath>

void HeadSetRotDetector::Start() {
  if (vrcamera) initUpward = vrcamera->transform().up();
}

void HeadSetRotDetector::Update() { RotateInnerobjects(); }

void HeadSetRotDetector::RotateInnerobjects() {
  if (!vrcamera) return;
  const engine::Vector3 from = vrcamera->transform().up().Normalized(), to = initUpward.Normalized();
  const float cos = std::clamp(engine::Vector3::Dot(from, to), -1.0f, 1.0f);
  float angle = std::acos(cos) * 180.0f / 3.14159265358979f;
  // Signed about the world's forward axis.
  if (engine::Vector3::Cross(from, to).z < 0) angle = -angle;
  camHeadAngle = angle;
  // The bounds count as upright; a thousandth of a degree absorbs the rounding of a roll of
  // exactly 90 degrees.
  constexpr float e = 1e-3f;
  const float a = std::fabs(angle);
  const bool upsideDown = a > 90 + e && a < 180 - e;
  for (auto* o : innerObject)
    if (o) o->transform().SetLocalEulerAngles({0, 0, upsideDown ? 180.0f : 0.0f});
}

void HeadSetRotDetector::Bind(engine::ClassBuilder<HeadSetRotDetector>& c) {
  c.Field("vrcamera", &HeadSetRotDetector::vrcamera).Field("innerObject", &HeadSetRotDetector::innerObject);
}
ENGINE_REGISTER_COMPONENT(HeadSetRotDetector, "HeadSetRotDetector")
