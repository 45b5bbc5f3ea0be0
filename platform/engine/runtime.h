#pragma once
// The runtime: one per process (tests make one per test). It owns the open scenes, the clock,
// the main-thread queue, the log and the trace, and runs frames.
//
// One frame, in this fixed order (Step() calls one function per phase):
//   1. time       the clock advances; time, deltaTime and frameCount are sampled once
//   2. queue      completions posted by other threads run, so handles change state only here
//   3. input      platform hooks (device input for this frame)
//   4. start      Start of components enabled between frames (before this one began)
//   5. update     Update, of started components only
//   6. routines   routines whose wait is over resume (after Update, so they see this frame's state)
//   7. delayed    delayed calls that are due (never in the frame they were scheduled in)
//   8. tweens     platform hooks (tweens advance)
//   9. media      platform hooks (players advance with the clock)
//  10. late       LateUpdate
//  11. destroy    what Destroy() was called on goes, whole subtrees once: OnDisable, OnDestroy,
//                 then freed; every pointer taken during the frame stays valid until here
//  12. scenes     a requested scene load replaces the open scenes (their components get
//                 OnDisable and OnDestroy; the new scene's get Awake and OnEnable)
//  13. first runs Start of components enabled during this frame (by any phase above, a new
//                 scene's included), in the order they were enabled, and of those their Starts
//                 enable, so no frame ends with an enabled component that has not started.
//                 Their first Update is in the next frame.
//  14. end        lists are compacted; a requested quit reaches every active component
//
// An exception escaping a lifecycle call, a routine or a delayed call is logged as an error with
// the object's path; the frame goes on with the others.
//
// Misuse of the runtime (two runtimes, an operation completed twice, a parent cycle, a service
// used before it is installed) stops the program with ENGINE_CHECK (check.h), in every build.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/engine/events.h"
#include "platform/engine/object.h"
#include "platform/engine/operation.h"
#include "platform/engine/registry.h"

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the first frame for the next frame; called once per frame.
  virtual double NextFrameTime(int64_t frame) = 0;
};
// 30 frames per second (by default) that never sleeps: frame n is at n / fps seconds.
class FixedStepClock : public Clock {
 public:
  explicit FixedStepClock(int fps = 30) : fps_(fps) {}
  double NextFrameTime(int64_t frame) override { return static_cast<double>(frame) / fps_; }
  int fps() const { return fps_; }

 private:
  int fps_;
};
// Wall-clock time since construction, for a window front end.
class RealClock : public Clock {
 public:
  RealClock();
  double NextFrameTime(int64_t frame) override;

 private:
  int64_t start_ns_;
};

enum class Phase { Input, Tweens, Media };

struct TraceField {
  std::string key;
  std::variant<std::nullptr_t, bool, int64_t, double, std::string> value;
  TraceField(std::string k, const char* v) : key(std::move(k)), value(std::string(v)) {}
  TraceField(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
  TraceField(std::string k, std::string_view v) : key(std::move(k)), value(std::string(v)) {}
  TraceField(std::string k, bool v) : key(std::move(k)), value(v) {}
  TraceField(std::string k, int v) : key(std::move(k)), value(static_cast<int64_t>(v)) {}
  TraceField(std::string k, int64_t v) : key(std::move(k)), value(v) {}
  TraceField(std::string k, double v) : key(std::move(k)), value(v) {}
  TraceField(std::string k, float v) : key(std::move(k)), value(static_cast<double>(v)) {}
  TraceField(std::string k, std::nullptr_t) : key(std::move(k)), value(nullptr) {}
};
// Receives every change a user or operator could observe. Never given secrets.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void OnTrace(std::string_view ev, const std::vector<TraceField>& fields) = 0;
};

// A scene file's text and where it came from (for messages).
struct SceneSource {
  std::string name;  // scene name if the file gives none
  std::string file;  // for messages: a path or an asset key
  std::string text;  // JSON
  // Off for checks without content at hand (lint): asset references are checked for form only
  // and left empty.
  bool resolveAssets = true;
  // The text already read into a value by its loader (ahead of time, on another thread); the
  // text is then not read again. A loader that could not read it leaves this empty, and the
  // text's fault is reported as for any other.
  std::shared_ptr<const Value> parsed = nullptr;
};

// A runtime as the threads of a platform service see it. A service may outlive the runtime it
// was used with (tests, commands run one after another); a Runtime& kept by its threads would
// then reach into freed memory, where posting through the link does nothing.
class RuntimeLink {
 public:
  RuntimeLink(const RuntimeLink&) = delete;
  RuntimeLink& operator=(const RuntimeLink&) = delete;
  // Thread-safe: as Runtime::Post; false, and f dropped, once the runtime has ended.
  bool Post(std::function<void()> f);
  // Thread-safe: as Runtime::EndRealWork; nothing once the runtime has ended.
  void EndRealWork();
  // Main thread: the runtime, null once it has ended.
  Runtime* runtime() const {
    std::lock_guard lock(mutex_);
    return runtime_;
  }

 private:
  friend class Runtime;
  explicit RuntimeLink(Runtime& rt) : runtime_(&rt) {}
  mutable std::mutex mutex_;
  Runtime* runtime_;  // null once the runtime has ended
};

class Runtime {
 public:
  explicit Runtime(std::unique_ptr<Clock> clock = std::make_unique<FixedStepClock>());
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // The runtime of this process; asserts that there is one.
  static Runtime& Current() {
    ENGINE_CHECK(current_, "no engine::Runtime exists: create one first");
    return *current_;
  }
  static bool Exists() { return current_ != nullptr; }

  // ---- frames and time ----
  void Step();
  void RunFrames(int n);
  void RunSeconds(double s);
  double time() const { return time_; }
  float deltaTime() const { return deltaTime_; }
  int64_t frameCount() const { return frame_; }
  int targetFrameRate = -1;
  int vSyncCount = 1;
  // Platform hooks run in their phase of every frame, in the order added.
  int AddPhaseHook(Phase p, std::function<void()> hook);
  void RemovePhaseHook(int id);

  // ---- scenes ----
  // An empty open scene (tests and code-built scenes).
  Scene& CreateScene(std::string name);
  // Single mode: at the end of this frame the new scene replaces every open scene. A file that
  // does not load fails the operation with one message and leaves the open scenes as they were.
  OperationHandle<Scene*> LoadScene(SceneSource source);
  // Reads and checks a scene file without opening it; throws Error with the message.
  std::unique_ptr<Scene> ParseScene(const SceneSource& source);
  const std::vector<std::unique_ptr<Scene>>& openScenes() const { return scenes_; }
  Scene* activeScene() const { return scenes_.empty() ? nullptr : scenes_.front().get(); }

  // Objects active in the hierarchy, by name or "/Root/Child" path, across the open scenes.
  GameObject* Find(std::string_view nameOrPath) const;
  // By path, inactive objects too.
  GameObject* FindPath(std::string_view path) const;
  template <class T> T* FindObjectOfType(bool includeInactive = false) const {
    for (auto& s : scenes_)
      for (auto& r : s->roots())
        if (auto* t = r->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& s : scenes_)
      for (auto& r : s->roots()) r->GetComponentsInChildren<T>(out, includeInactive);
    return out;
  }
  // First component whose class is (or answers to) the registered name.
  Component* FindComponentByName(std::string_view className, bool includeInactive = true) const;

  // ---- assets referenced by scenes ----
  void AddAsset(std::string key, std::shared_ptr<Asset> asset);
  void SetAssetResolver(std::function<std::shared_ptr<Asset>(std::string_view key, const std::type_info&, std::string& error)> r);
  std::shared_ptr<Asset> ResolveAsset(std::string_view key, const std::type_info& type, std::string& error);

  // ---- threads ----
  // Thread-safe: f runs on the main thread in the queue phase of the next frame.
  void Post(std::function<void()> f);
  // For threads that may outlive this runtime.
  const std::shared_ptr<RuntimeLink>& link() const { return link_; }
  // Real work in flight (downloads, requests, probes): the headless runner follows the wall
  // clock while this is above zero.
  void BeginRealWork() { realWork_.fetch_add(1); }
  void EndRealWork() {
    realWork_.fetch_sub(1);
    realWorkEnded_.fetch_add(1);
  }
  int realWorkInFlight() const { return realWork_.load(); }
  // How many real operations have ended so far: the runner's pacing starts afresh at each.
  uint64_t realWorkEnded() const { return realWorkEnded_.load(); }
  // Runs queued completions now (also done by each frame); returns whether any ran.
  bool DrainQueue();
  // Blocks until something is posted or the deadline passes (a headless runner waiting for the
  // next frame's due time wakes as soon as work completes); true when something is queued.
  bool WaitForPost(std::chrono::steady_clock::time_point deadline);

  // ---- log and trace ----
  void Log(std::string_view msg);
  void LogError(std::string_view msg);
  // Switched off for the rest of the run by components; the trace still records every line.
  bool logEnabled = true;
  void SetLogOutput(std::function<void(std::string_view msg, bool error)> out) { logOutput_ = std::move(out); }
  void SetTraceSink(TraceSink* sink) { trace_ = sink; }
  TraceSink* traceSink() const { return trace_; }
  void Trace(std::string_view ev, const std::vector<TraceField>& fields) {
    if (trace_) trace_->OnTrace(ev, fields);
  }
  bool tracing() const { return trace_ != nullptr; }

  // ---- application ----
  void Quit();
  bool quitting() const { return quitRequested_; }
  bool hasQuit() const { return quitDone_; }

 private:
  friend class RuntimeImpl;
  friend class Component;
  friend class GameObject;
  friend void Destroy(GameObject&);
  friend void Destroy(Component&);
  friend struct Routine::promise_type;
  struct Impl;
  // The phases of Step(), in order.
  void AdvanceTime();
  void RunStarts(bool enabledThisFrame);
  void RunUpdates();
  void RunLateUpdates();
  void DestroyQueued();
  void ClearLinksTo(const DyingSet& dying);
  void ChangeScenes();
  void EndFrame();
  static inline Runtime* current_ = nullptr;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<RuntimeLink> link_{new RuntimeLink(*this)};
  std::unique_ptr<Clock> clock_;
  double time_ = 0;
  float deltaTime_ = 0;
  int64_t frame_ = 0;
  std::vector<std::unique_ptr<Scene>> scenes_;
  std::atomic<int> realWork_{0};
  std::atomic<uint64_t> realWorkEnded_{0};
  std::mutex queueMutex_;
  std::vector<std::function<void()>> queue_;
  std::function<void(std::string_view, bool)> logOutput_;
  TraceSink* trace_ = nullptr;
  bool quitRequested_ = false, quitDone_ = false;
};

// The usual static façade for the system's components.
namespace Time {
inline double time() { return Runtime::Current().time(); }
inline float deltaTime() { return Runtime::Current().deltaTime(); }
inline int64_t frameCount() { return Runtime::Current().frameCount(); }
}  // namespace Time
namespace Debug {
inline void Log(std::string_view msg) { Runtime::Current().Log(msg); }
inline void LogError(std::string_view msg) { Runtime::Current().LogError(msg); }
}  // namespace Debug

}  // namespace engine
