/*
 * Keeps the declared parameters in parameters_ and their live values in slots_. A scene load fills
 * just the declarations, and Awake builds the slots from them through SetParameters. The getters
 * and setters then go through Find, which checks both name and kind and logs a mismatch, so
 * callers need only handle null.
 */
#include "platform/animator.h"

#include <set>

namespace engine {

namespace {
const char* TypeName(AnimatorParameterType t) {
  switch (t) {
    case AnimatorParameterType::Float: return "float";
    case AnimatorParameterType::Int: return "int";
    case AnimatorParameterType::Bool: return "bool";
    case AnimatorParameterType::Trigger: return "trigger";
  }
  return "?";
}
}  // namespace

void AnimatorParameter::BindRecord(RecordBuilder<AnimatorParameter>& r) {
  // The names stand in the enum's order, so a change to one list must be made in the other.
  RegisterEnum<AnimatorParameterType>("animator parameter type", {"Float", "Int", "Bool", "Trigger"});
  r.Field("name", &AnimatorParameter::name)
      .Field("type", &AnimatorParameter::type)
      .Field("defaultFloat", &AnimatorParameter::defaultFloat)
      .Field("defaultInt", &AnimatorParameter::defaultInt)
      .Field("defaultBool", &AnimatorParameter::defaultBool);
}

std::string FieldTraits<std::vector<AnimatorParameter>>::Parse(const Value& v, std::vector<AnimatorParameter>& out,
                                                               LoadContext& ctx) {
  if (!v.isArray()) return TypeMismatch("array", v);
  // Items are parsed into a local list, so a failure leaves out untouched.
  std::vector<AnimatorParameter> items(v.items().size());
  std::set<std::string, std::less<>> seen;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string at = "[" + std::to_string(i) + "]";
    // An error that starts with a dot continues the path, as in "[2].type"; other errors get a
    // colon and a space after the index.
    if (auto e = FieldTraits<AnimatorParameter>::Parse(v.items()[i], items[i], ctx); !e.empty())
      return at + (e[0] == '.' ? "" : ": ") + e;
    if (items[i].name.empty()) return at + ".name: a parameter needs a name";
    // insert reports false in second when the name is already in the set.
    if (!seen.insert(items[i].name).second) return at + ".name: \"" + items[i].name + "\" is declared twice";
  }
  out = std::move(items);
  return {};
}

// Rebuilding the slots puts each value back to its default, so values set earlier are lost, and so
// are pointers that Find returned.
void Animator::SetParameters(std::vector<AnimatorParameter> parameters) {
  parameters_ = std::move(parameters);
  slots_.clear();
  for (auto& p : parameters_) {
    bool known = false;
    // For the names A, B, A the third gets no slot, though parameters() still lists all three.
    for (auto& [n, s] : slots_) known = known || n == p.name;
    if (known) continue;  // a list set by code may repeat a name; the first counts
    // Each slot takes all three defaults whatever its type. A trigger lives in the bool, so
    // defaultBool true makes it start set.
    slots_.push_back({p.name, Slot{p.type, p.defaultFloat, p.defaultInt, p.defaultBool}});
  }
}

// The list is passed by value, so SetParameters moves a copy back into parameters_. Values set
// before Awake are reset here.
void Animator::Awake() { SetParameters(parameters_); }

const Animator::Slot* Animator::Find(std::string_view name, AnimatorParameterType type, const char* call) const {
  for (auto& [n, s] : slots_) {
    if (n != name) continue;
    if (s.type == type) return &s;
    Debug::LogError("Animator " + gameObject().path() + ": " + call + "(\"" + std::string(name) +
                    "\"): the parameter is a " + TypeName(s.type) + ", not a " + TypeName(type));
    // Slot names are unique, so a match of the wrong kind ends the search.
    return nullptr;
  }
  Debug::LogError("Animator " + gameObject().path() + ": " + call + "(\"" + std::string(name) +
                  "\"): no such parameter");
  return nullptr;
}

Animator::Slot* Animator::Find(std::string_view name, AnimatorParameterType type, const char* call) {
  // The cast is valid because this overload runs on a non-const Animator, whose slots are not
  // const. It keeps the lookup and its messages in one place.
  return const_cast<Slot*>(static_cast<const Animator*>(this)->Find(name, type, call));
}

// Unlike Find, this logs nothing, so code can ask about a parameter that may not exist.
bool Animator::HasParameter(std::string_view name, AnimatorParameterType type) const {
  for (auto& [n, s] : slots_)
    if (n == name) return s.type == type;
  return false;
}

float Animator::GetFloat(std::string_view name) const {
  auto* s = Find(name, AnimatorParameterType::Float, "GetFloat");
  return s ? s->f : 0;
}
void Animator::SetFloat(std::string_view name, float value) {
  if (auto* s = Find(name, AnimatorParameterType::Float, "SetFloat")) s->f = value;
}
int Animator::GetInteger(std::string_view name) const {
  auto* s = Find(name, AnimatorParameterType::Int, "GetInteger");
  return s ? s->i : 0;
}
void Animator::SetInteger(std::string_view name, int value) {
  if (auto* s = Find(name, AnimatorParameterType::Int, "SetInteger")) s->i = value;
}
bool Animator::GetBool(std::string_view name) const {
  auto* s = Find(name, AnimatorParameterType::Bool, "GetBool");
  // A null slot gives false, the same answer as a parameter that is off.
  return s && s->b;
}
void Animator::SetBool(std::string_view name, bool value) {
  if (auto* s = Find(name, AnimatorParameterType::Bool, "SetBool")) s->b = value;
}
bool Animator::GetTrigger(std::string_view name) const {
  auto* s = Find(name, AnimatorParameterType::Trigger, "GetTrigger");
  return s && s->b;
}
void Animator::SetTrigger(std::string_view name) {
  if (auto* s = Find(name, AnimatorParameterType::Trigger, "SetTrigger")) s->b = true;
}
void Animator::ResetTrigger(std::string_view name) {
  if (auto* s = Find(name, AnimatorParameterType::Trigger, "ResetTrigger")) s->b = false;
}
// Reads and clears in one call: after one SetTrigger the first call gives true and the next false.
// GetTrigger leaves the trigger set.
bool Animator::ConsumeTrigger(std::string_view name) {
  auto* s = Find(name, AnimatorParameterType::Trigger, "ConsumeTrigger");
  if (!s || !s->b) return false;
  s->b = false;
  return true;
}

void Animator::Bind(ClassBuilder<Animator>& c) {
  c.Field("parameters", &Animator::parameters_);
  c.Operation("SetTrigger", &Animator::SetTriggerOperation).Operation("ResetTrigger", &Animator::ResetTriggerOperation);
}
ENGINE_REGISTER_COMPONENT(Animator, "Animator")

}  // namespace engine
