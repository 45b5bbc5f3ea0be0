/*
 * Passes a float from a scene event to the animator parameter named in m_parameterName. Without an
 * animator the call is logged with the object's path and dropped.
 */
#include "playback/AnimatorUtility.h"

void AnimatorUtility::SetFloat(float value) {
  if (!m_animator) {
    engine::Debug::LogError("AnimatorUtility " + gameObject().path() + ": SetFloat: no animator is set");
    return;
  }
  m_animator->SetFloat(m_parameterName, value);
}

void AnimatorUtility::Bind(engine::ClassBuilder<AnimatorUtility>& c) {
  c.Field("m_animator", &AnimatorUtility::m_animator).Field("m_parameterName", &AnimatorUtility::m_parameterName);
  c.Operation("SetFloat", &AnimatorUtility::SetFloat);
}
ENGINE_REGISTER_COMPONENT(AnimatorUtility, "AnimatorUtility")
