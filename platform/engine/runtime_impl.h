#pragma once
// Internal to the runtime: its state, and the hooks that objects, components and the scheduler
// (routines and delayed calls, scheduler.cpp) call.
#include <condition_variable>
#include <queue>

#include "platform/engine/runtime.h"

namespace engine {

struct RoutineState {
  // What the routine phase reads of a waiting routine first, together on one line.
  Routine::Handle handle;
  bool done = false;
  bool running = false;
  bool stopRequested = false;
  detail::Wait wait;  // how it waits now (written by its co_await)
  Component* owner = nullptr;
  uint64_t order = 0;  // start order: routines due in one frame resume in it
  // The routine this one started with co_await Sub(): it stops when this one does.
  std::weak_ptr<RoutineState> child;
  // Routines suspended in co_await on this one's handle.
  std::vector<std::weak_ptr<RoutineState>> waiters;
  // Held while it waits in the runtime's timer queue, whose entries are plain and small.
  std::shared_ptr<RoutineState> sleeping;
};

struct Runtime::Impl {
  // Components of open scenes in creation order; the per-frame lists hold only the components
  // whose class overrides that call. Freed slots are null until the end of the frame.
  std::vector<Component*> components;
  struct FrameList {
    std::vector<Component*> list;
    struct Run {
      size_t end;  // the run is list[previous run's end, end)
      detail::FrameRun call;
    };
    std::vector<Run> runs;
    void Add(Component* c, detail::FrameRun call) {
      list.push_back(c);
      Cover(list.size(), call);
    }
    // The entries up to end are of call's class: the last run grows, or a new one begins.
    void Cover(size_t end, detail::FrameRun call) {
      if (!runs.empty() && runs.back().call == call) runs.back().end = end;
      else runs.push_back({end, call});
    }
    // Components added by the calls are not started yet: the runs as they stand suffice, each
    // read afresh (a run may grow while it is called; its new end is left for the next frame).
    void Call() {
      for (size_t r = 0; r < runs.size(); ++r) {
        size_t begin = r ? runs[r - 1].end : 0;
        auto [end, call] = runs[r];
        call(list, begin, end);
      }
    }
  };
  FrameList updaters;
  FrameList lateUpdaters;
  bool componentsDirty = false;
  // Enabled and not yet started: between frames (started in the next frame's start phase) and
  // during the current frame (started before it ends).
  std::vector<Component*> pendingStart;
  bool inFrame = false;

  // ---- routines ----
  uint64_t nextRoutine = 1;
  size_t liveRoutines = 0;
  // Suspended on a frame, a condition or an operation: looked at each frame.
  std::vector<std::shared_ptr<RoutineState>> polled, polling;
  // Suspended on seconds: woken by time, never polled.
  struct Timer {
    double until;
    uint64_t order;
    RoutineState* routine;  // kept alive by its sleeping member
    bool operator>(const Timer& o) const { return until != o.until ? until > o.until : order > o.order; }
  };
  std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers;
  std::vector<std::shared_ptr<RoutineState>> due;  // reused by the routine phase

  // ---- delayed calls ----
  struct Delayed {
    Ref<Component> target;
    const OperationInfo* op;
    double due;
    double repeat;  // < 0: once
    int64_t frame;  // scheduled in
    bool cancelled = false;
  };
  std::vector<Delayed> delayed;

  struct Hook {
    int id;
    Phase phase;
    std::shared_ptr<std::function<void()>> fn;  // shared: a hook may remove itself while it runs
  };
  std::vector<Hook> hooks;
  int nextHookId = 1;
  std::vector<GameObject*> destroyObjects;
  std::vector<Component*> destroyComponents;
  struct PendingLoad {
    std::unique_ptr<Scene> scene;
    OperationHandle<Scene*> handle;
    std::string error;
  };
  std::vector<PendingLoad> loads;
  std::vector<std::pair<std::string, std::shared_ptr<Asset>>> assets;
  std::function<std::shared_ptr<Asset>(std::string_view, const std::type_info&, std::string&)> assetResolver;
  std::condition_variable posted;  // signalled by Post, under Runtime::queueMutex_

  void RunHooks(Phase p) {
    for (size_t i = 0; i < hooks.size(); ++i)
      if (hooks[i].phase == p) {
        auto fn = hooks[i].fn;
        (*fn)();
      }
  }
};

class RuntimeImpl {
 public:
  static void Track(Runtime& rt, Component& c);
  static void Forget(Runtime& rt, Component* c);
  static void Activate(Runtime& rt, Component& c);
  static void Deactivate(Runtime& rt, Component& c);
  static void QueueDestroy(Runtime& rt, GameObject& o);
  static void QueueDestroy(Runtime& rt, Component& c);
  static void OpenScene(Runtime& rt, Scene& s);
  static void CloseScene(Runtime& rt, Scene& s);
  // Started, and active and enabled, read from the component alone (OnEnable ran and OnDisable
  // has not): the per-frame loops touch no object.
  static bool Updating(const Component& c) { return c.started_ && c.onEnabledCalled_ && !c.destroyed_; }
  // Runs one lifecycle call; an exception escaping it is logged with the object's path.
  template <class F>
  static void Call(Runtime& rt, Component& c, const char* what, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      LogEscaped(rt, c, what, e.what());
    } catch (...) {
      LogEscaped(rt, c, what, "an exception that is not a std::exception");
    }
  }
  static void LogEscaped(Runtime& rt, Component& c, const char* what, const char* message);

  // ---- scheduler.cpp ----
  static RoutineHandle Start(Runtime& rt, Component& owner, Routine r);
  static void Stop(Runtime& rt, RoutineState& s);
  static void StopOwnedBy(Runtime& rt, Component& c);
  // Takes s over when the routine waits again (moved into the queue of its wait).
  static void Resume(Runtime& rt, std::shared_ptr<RoutineState>&& s);
  // Queues a routine waiting on seconds (it is held by its record while it waits).
  static void Sleep(Runtime& rt, std::shared_ptr<RoutineState>&& s);
  static void RunRoutines(Runtime& rt);
  static void RunDelayedCalls(Runtime& rt);
  static void DropRoutines(Runtime& rt);
};

}  // namespace engine
