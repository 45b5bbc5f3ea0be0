#pragma once
// Internal to the runtime: the scheduler's hooks that objects and components call.
#include "platform/engine/runtime.h"

namespace engine {

struct RoutineState {
  Routine::Handle handle;
  Component* owner = nullptr;
  bool done = false;
  bool running = false;
  bool stopRequested = false;
};

class RuntimeImpl {
 public:
  static void Track(Runtime& rt, Component& c);
  static void Forget(Runtime& rt, Component* c);
  static void Activate(Runtime& rt, Component& c);
  static void Deactivate(Runtime& rt, Component& c);
  static void QueueDestroy(Runtime& rt, GameObject& o);
  static void QueueDestroy(Runtime& rt, Component& c);
  static RoutineHandle Start(Runtime& rt, Component& owner, Routine r);
  static void Stop(Runtime& rt, RoutineState& s);
  static void Resume(Runtime& rt, const std::shared_ptr<RoutineState>& s);
  static void OpenScene(Runtime& rt, Scene& s);
  static void CloseScene(Runtime& rt, Scene& s);
};

}  // namespace engine
