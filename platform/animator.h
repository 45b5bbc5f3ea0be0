#pragma once
// The animator: named parameters (float, int, bool, trigger) that a scene declares and that scene
// events and components set and read. It holds state only; nothing is animated by it.
//
//   {"type": "Animator", "fields": {"parameters": [
//     {"name": "Speed", "type": "Float", "defaultFloat": 0.5},
//     {"name": "Open", "type": "Trigger"}]}}
//
// A name the animator does not declare, or a call of the wrong kind for it, logs an error naming
// the object and the parameter and changes nothing (reads give 0 or false): the name came from a
// scene. A trigger stays set until it is consumed or reset.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace engine {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;
  static void BindRecord(RecordBuilder<AnimatorParameter>& r);
};

// Parameter lists are refused at load when a name is empty or declared twice.
template <>
struct FieldTraits<std::vector<AnimatorParameter>> {
  static std::string Name() { return "array of animator parameter"; }
  static std::string Parse(const Value& v, std::vector<AnimatorParameter>& out, LoadContext& ctx);
};

class Animator : public Component {
 public:
  // Declared; the values start from their defaults when the component is created, or here.
  const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
  void SetParameters(std::vector<AnimatorParameter> parameters);
  bool HasParameter(std::string_view name, AnimatorParameterType type) const;

  float GetFloat(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  int GetInteger(std::string_view name) const;
  void SetInteger(std::string_view name, int value);
  bool GetBool(std::string_view name) const;
  void SetBool(std::string_view name, bool value);
  bool GetTrigger(std::string_view name) const;
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  // True once for a set trigger, which it resets.
  bool ConsumeTrigger(std::string_view name);

  void Awake() override;
  static void Bind(ClassBuilder<Animator>& c);

 private:
  struct Slot {
    AnimatorParameterType type;
    float f = 0;
    int i = 0;
    bool b = false;
  };
  const Slot* Find(std::string_view name, AnimatorParameterType type, const char* call) const;
  Slot* Find(std::string_view name, AnimatorParameterType type, const char* call);
  // For scene bindings, whose operations take one argument by value.
  void SetTriggerOperation(std::string name) { SetTrigger(name); }
  void ResetTriggerOperation(std::string name) { ResetTrigger(name); }

  std::vector<AnimatorParameter> parameters_;
  std::vector<std::pair<std::string, Slot>> slots_;  // in declaration order
};

}  // namespace engine
