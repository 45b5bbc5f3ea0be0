#pragma once
// Lets a scene event set one float parameter of an animator.
#include <string>

#include "platform/animator.h"
#include "platform/engine.h"

class AnimatorUtility : public engine::Component {
 public:
  engine::Ref<engine::Animator> m_animator;
  std::string m_parameterName;

  void SetFloat(float value);
  static void Bind(engine::ClassBuilder<AnimatorUtility>& c);
};
