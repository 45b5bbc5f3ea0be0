#pragma once
// A scene file's objects and bindings as the scene loader sees them, for the checks of
// lint-scene and the packer. Paths are resolved by the runtime's own resolver (a shadow scene of
// the objects' names), so a check finds exactly the object the loader would link: empty segments
// are skipped and the first of equally named siblings wins. A component is picked as a binding
// picks it: the first on the object whose class is, or answers to, the name given.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/engine/object.h"
#include "platform/engine/value.h"

namespace ward360::app {

// An integer as the loader reads one: a whole number written with or without a fraction part.
std::optional<int64_t> IntOf(const engine::Value* v);

// Whether a component of class type is, or answers to, className (a class the registry does not
// know answers only to its own name).
bool AnswersTo(std::string_view type, std::string_view className);

// {"target": ..., "component": ..., "op": ...} in an event field of a component.
struct Binding {
  const std::string& field;
  const std::string& target;
  const std::string& component;
  const std::string& op;
  const engine::Value* arg;  // null when not given
  bool dynamic;              // the event's own value is passed, not arg
};
void ForEachBinding(const engine::Value& object, const std::function<void(const Binding&)>& visit);

class SceneIndex {
 public:
  struct Object {
    std::string path;  // as GameObject::path() gives it
    const engine::Value* value;
    const Object* parent;
  };

  explicit SceneIndex(const engine::Value& scene);
  SceneIndex(const SceneIndex&) = delete;
  SceneIndex& operator=(const SceneIndex&) = delete;

  // Every object, parents before children, in file order.
  const std::deque<Object>& objects() const { return objects_; }
  // The object a reference or a binding target names; null when the loader would find none.
  const Object* Find(std::string_view path) const;
  // {"ref": path}; null for null, another form or a path that finds nothing.
  const Object* FindRef(const engine::Value& ref) const;
  // Whether o is below (or is) ancestor.
  static bool Within(const Object& o, const Object& ancestor);

  // The fields of the first component of object that is, or answers to, className (an empty
  // object when it sets none); null when there is none. type gets the component's own class.
  static const engine::Value* Fields(const engine::Value& object, std::string_view className,
                                     std::string* type = nullptr);

  // What a binding of the object at `where` ("file: path") reaches: the target and the fields
  // and class of its component. Throws engine::Error when the scene has no such target or the
  // target no such component.
  struct Target {
    const Object* object;
    const engine::Value* fields;
    std::string type;
  };
  Target TargetOf(const Binding& b, const std::string& where) const;

 private:
  void Add(const engine::Value& list, engine::GameObject* parent, const Object* parentEntry);

  engine::Scene shadow_{"lint"};
  std::deque<Object> objects_;  // stays in place as it grows: parents are pointers into it
  std::unordered_map<const engine::GameObject*, const Object*> byShadow_;
};

}  // namespace ward360::app
