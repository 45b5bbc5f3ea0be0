/*
 * Runs timed changes of alpha, position and scale from one process-wide list, which a phase hook
 * walks once a frame. A starting call reads the current value as the start, fills a Tween and
 * passes it to Start(), which appends it; Advance() then applies it each frame until Finish() sets
 * the end value. Ended tweens are only marked dead, and Compact() erases them when no pass is
 * running, so completion calls may start and stop tweens freely. Handles hold just an id, looked
 * up in the list. Calls that start tweens run Ensure() first, which ties the list to the current
 * runtime.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

// Legs end within this much of their duration: float frame times add up to a hair under it.
constexpr double kEndEpsilon = 1e-5;
constexpr int kDefaultCapacity = 800;

enum class Kind : uint8_t { GroupAlpha, GraphicAlpha, MaterialAlpha, Move, Scale };

// Laid out for the frame's pass, which reads all of it but the id and the completion.
struct Tween {
  uint64_t id = 0;
  GameObject* target = nullptr;
  // Null for Move and Scale. Apply() casts it by kind without a check, so the two have to be set
  // together.
  Component* component = nullptr;  // the CanvasGroup, Graphic or Renderer of alpha tweens
  // Durations of zero or less are dealt with before a Tween is made, so Advance() can divide by
  // this.
  double duration = 0, elapsed = 0;
  int64_t startFrame = 0;
  float from[3] = {}, to[3] = {};
  int loops = 1;
  Kind kind = Kind::Move;
  bool dead = false;
  Ease ease = Ease::Linear;
  LoopType loopType = LoopType::Restart;
  // Apart, as few tweens have one: the frame's pass walks fewer lines.
  std::unique_ptr<std::function<void()>> onComplete;

  bool IsAlpha() const { return kind == Kind::GroupAlpha || kind == Kind::GraphicAlpha || kind == Kind::MaterialAlpha; }
  float At(int i, float p) const { return from[i] + (to[i] - from[i]) * p; }
};

inline float Eased(Ease e, float p) {
  if (e == Ease::Linear) return p;  // most fades: no look up in a table of cases
  switch (e) {
    case Ease::Linear: return p;
    case Ease::InQuad: return p * p;
    case Ease::OutQuad: return p * (2 - p);
    // The two halves meet at 0.5: p = 0.25 gives 0.125, and p = 0.75 gives -1 + 2.5 * 0.75 =
    // 0.875.
    case Ease::InOutQuad: return p < 0.5f ? 2 * p * p : -1 + (4 - 2 * p) * p;
    case Ease::InOutSine: return -(std::cos(3.14159265f * p) - 1) / 2;
  }
  return p;
}

// Only the components the kind drives are worked out.
inline void Apply(Tween& t, float p) {
  if (t.kind == Kind::GroupAlpha) {  // most tweens fade a group
    static_cast<CanvasGroup*>(t.component)->SetAlpha(t.At(0, p));
    return;
  }
  switch (t.kind) {
    case Kind::GroupAlpha: static_cast<CanvasGroup*>(t.component)->SetAlpha(t.At(0, p)); break;
    case Kind::GraphicAlpha: {
      auto* g = static_cast<Graphic*>(t.component);
      // The colour is read afresh each frame and only its alpha replaced, so a change of red,
      // green or blue during the fade is kept.
      Color c = g->color();
      c.a = t.At(0, p);
      g->SetColor(c);
      break;
    }
    case Kind::MaterialAlpha: {
      auto* r = static_cast<Renderer*>(t.component);
      Color c = r->color();
      c.a = t.At(0, p);
      r->SetColor(c);
      break;
    }
    case Kind::Move: t.target->transform().anchoredPosition = {t.At(0, p), t.At(1, p)}; break;
    case Kind::Scale: t.target->transform().localScale = {t.At(0, p), t.At(1, p), t.At(2, p)}; break;
  }
}

// One per process; it follows the runtime of the moment (tests make one per test).
class Manager {
 public:
  // Never freed: objects freed during static destruction still call in.
  static Manager& Get() {
    static auto* m = new Manager();
    return *m;
  }

  std::vector<Tween> tweens;
  // Lets OnObjectGone() and Kill() turn away an object without tweens before walking the list; an
  // entry is erased when its count reaches zero.
  std::unordered_map<GameObject*, int> targets;  // running tweens per object
  int running = 0;
  int capacity = kDefaultCapacity;
  uint64_t nextId = 1;
  bool advancing = false;
  // Owned by the phase hook, which dies with its runtime: expired means a new runtime.
  std::weak_ptr<int> installed;

  // Whichever event comes first marks the object's tweens dead and drops its entry in targets, so
  // the second finds nothing to do.
  Manager() {
    GameObject::AddFreeListener(&Manager::OnObjectGone);
    GameObject::AddDestroyListener(&Manager::OnObjectGone);
  }

  void Ensure() {
    if (!installed.expired()) return;
    // What is left belongs to the runtime that ended. nextId is not reset, so a handle from that
    // runtime cannot match a new tween.
    tweens.clear();
    targets.clear();
    running = 0;
    tweens.reserve(static_cast<size_t>(capacity));
    auto token = std::make_shared<int>(0);
    installed = token;
    Runtime::Current().AddPhaseHook(Phase::Tweens, [token] { Get().Advance(); });
  }

  uint64_t Start(Tween t, TweenOptions& options) {
    t.ease = options.ease;
    t.loopType = options.loopType;
    // Any negative count means endless, and 0 is taken as one leg.
    t.loops = options.loops < 0 ? -1 : std::max(options.loops, 1);
    if (options.onComplete) t.onComplete = std::make_unique<std::function<void()>>(std::move(options.onComplete));
    t.id = nextId++;
    t.startFrame = Runtime::Current().frameCount();
    if (running >= capacity) {
      int grown = capacity * 2;
      Runtime::Current().Log("tweens: more than " + std::to_string(capacity) + " running at once; capacity raised to " +
                             std::to_string(grown));
      capacity = grown;
      if (!advancing) tweens.reserve(static_cast<size_t>(capacity));
    }
    ++targets[t.target];
    ++running;
    uint64_t id = t.id;
    // The pass goes from front to back, so of two tweens on one value the later started writes
    // last and wins.
    tweens.push_back(std::move(t));
    return id;
  }

  // The entry stays in its place, so indexes held by a running pass remain right. The early return
  // keeps running and the object's count from being lowered twice for one tween.
  void MarkDead(Tween& t) {
    if (t.dead) return;
    t.dead = true;
    --running;
    auto it = targets.find(t.target);
    if (it != targets.end() && --it->second <= 0) targets.erase(it);
  }

  void Compact() {
    // The sizes differ only while dead entries remain. During a pass nothing is erased, as that
    // would shift entries under its index; Advance() compacts when it is done.
    if (!advancing && tweens.size() != static_cast<size_t>(running))
      std::erase_if(tweens, [](const Tween& t) { return t.dead; });
  }

  // The last leg is over: final value, trace, then the completion call (which may start tweens,
  // so nothing refers into the list after it).
  void Finish(size_t i) {
    Tween& t = tweens[i];
    // An even number of back and forth legs ends at the start value: with 2 legs from 0 to 1, the
    // second leads back to 0. An endless tween, which gets here only through Kill() with complete,
    // takes the target.
    bool back = t.loopType == LoopType::Yoyo && t.loops > 0 && t.loops % 2 == 0;
    Apply(t, back ? 0.0f : 1.0f);
    if (t.IsAlpha()) detail::TraceAlpha(*t.target, back ? t.from[0] : t.to[0]);
    // Dead before the completion call, so that a call which kills the same object's tweens cannot
    // finish this one a second time.
    MarkDead(t);
    auto done = std::move(t.onComplete);
    if (done) (*done)();
  }

  void Advance() {
    if (tweens.empty()) return;
    auto& rt = Runtime::Current();
    const int64_t frame = rt.frameCount();
    const double dt = rt.deltaTime();
    advancing = true;
    const size_t n = tweens.size();  // those started during the pass wait for the next frame
    for (size_t i = 0; i < n; ++i) {
      // Fetched anew by index for each entry, since a completion call may have grown the list and
      // moved it.
      Tween& t = tweens[i];
      // A destroyed target's tweens were marked dead when Destroy() was called on it.
      if (t.dead || t.startFrame == frame) continue;
      t.elapsed += dt;
      double legs = (t.elapsed + kEndEpsilon) / t.duration;
      if (t.loops > 0 && legs >= t.loops) {
        Finish(i);
        continue;
      }
      // The whole part is the number of legs done, the rest the place in the current one. For a
      // yoyo of 1 s at 1.25 s, leg is 1 and p is 0.25, turned to 0.75 as odd legs run backwards.
      // The clamp is for the epsilon: at 0.999995 s leg is already 1, and the difference would be
      // slightly negative.
      double leg = std::floor(legs);
      float p = static_cast<float>(std::clamp(t.elapsed / t.duration - leg, 0.0, 1.0));
      if (t.loopType == LoopType::Yoyo && static_cast<int64_t>(leg) % 2 == 1) p = 1 - p;
      Apply(t, Eased(t.ease, p));
    }
    // Has to be cleared before Compact(), which does nothing while it is set.
    advancing = false;
    Compact();
  }

  bool Kill(uint64_t id, bool complete) {
    for (size_t i = 0; i < tweens.size(); ++i) {
      if (tweens[i].id != id || tweens[i].dead) continue;
      if (complete)
        Finish(i);
      else
        MarkDead(tweens[i]);
      Compact();
      return true;
    }
    return false;
  }

  static void OnObjectGone(GameObject& o) {
    auto& m = Get();
    if (m.running == 0 || !m.targets.contains(&o)) return;
    for (auto& t : m.tweens)
      if (!t.dead && t.target == &o) m.MarkDead(t);
  }
};

}  // namespace

// ---- starting tweens ----

namespace {
// A destroyed object gets an empty handle and no completion call, even for a duration of 0.
bool Refused(GameObject& target) { return target.destroyed(); }
}  // namespace

TweenHandle Tweens::UiAlpha(GameObject& target, float to, float duration, TweenOptions options) {
  auto& m = Manager::Get();
  m.Ensure();
  if (Refused(target)) return {};
  to = std::clamp(to, 0.0f, 1.0f);
  if (duration <= 0) {
    if (!HasUiAlpha(target)) return {};
    SetUiAlpha(target, to);
    if (options.onComplete) options.onComplete();
    return {};
  }
  Tween t;
  t.target = &target;
  // A CanvasGroup is preferred when the object has both.
  if (auto* g = target.GetComponent<CanvasGroup>()) {
    t.kind = Kind::GroupAlpha;
    t.component = g;
    t.from[0] = g->alpha();
    g->tweened_ = true;
  } else if (auto* gr = target.GetComponent<Graphic>()) {
    t.kind = Kind::GraphicAlpha;
    t.component = gr;
    t.from[0] = gr->alpha();
    gr->tweened_ = true;
  } else {
    return {};
  }
  t.to[0] = to;
  t.duration = duration;
  return TweenHandle(m.Start(std::move(t), options));
}

TweenHandle Tweens::MaterialAlpha(GameObject& target, float to, float duration, TweenOptions options) {
  auto& m = Manager::Get();
  m.Ensure();
  if (Refused(target)) return {};
  auto* r = target.GetComponent<Renderer>();
  if (!r) return {};
  to = std::clamp(to, 0.0f, 1.0f);
  if (duration <= 0) {
    SetMaterialAlpha(target, to);
    if (options.onComplete) options.onComplete();
    return {};
  }
  Tween t;
  t.kind = Kind::MaterialAlpha;
  t.target = &target;
  t.component = r;
  r->tweened_ = true;
  t.from[0] = r->color().a;
  t.to[0] = to;
  t.duration = duration;
  return TweenHandle(m.Start(std::move(t), options));
}

TweenHandle Tweens::Move(GameObject& target, Vector2 anchoredTo, float duration, TweenOptions options) {
  auto& m = Manager::Get();
  m.Ensure();
  if (Refused(target)) return {};
  if (duration <= 0) {
    target.transform().anchoredPosition = anchoredTo;
    if (options.onComplete) options.onComplete();
    return {};
  }
  Tween t;
  t.kind = Kind::Move;
  t.target = &target;
  Vector2 from = target.transform().anchoredPosition;
  t.from[0] = from.x;
  t.from[1] = from.y;
  t.to[0] = anchoredTo.x;
  t.to[1] = anchoredTo.y;
  t.duration = duration;
  return TweenHandle(m.Start(std::move(t), options));
}

TweenHandle Tweens::Scale(GameObject& target, Vector3 to, float duration, TweenOptions options) {
  auto& m = Manager::Get();
  m.Ensure();
  if (Refused(target)) return {};
  if (duration <= 0) {
    target.transform().localScale = to;
    if (options.onComplete) options.onComplete();
    return {};
  }
  Tween t;
  t.kind = Kind::Scale;
  t.target = &target;
  Vector3 from = target.transform().localScale;
  t.from[0] = from.x;
  t.from[1] = from.y;
  t.from[2] = from.z;
  t.to[0] = to.x;
  t.to[1] = to.y;
  t.to[2] = to.z;
  t.duration = duration;
  return TweenHandle(m.Start(std::move(t), options));
}

// ---- stopping ----

int Tweens::Kill(GameObject& target, bool complete) {
  auto& m = Manager::Get();
  m.Ensure();
  if (!m.targets.contains(&target)) return 0;
  // Ids are gathered first because completion calls may change the list. A tween that such a call
  // starts is not in ids and lives on; one that it has already ended is not counted.
  std::vector<uint64_t> ids;
  for (auto& t : m.tweens)
    if (!t.dead && t.target == &target) ids.push_back(t.id);
  int n = 0;
  for (auto id : ids) n += m.Kill(id, complete) ? 1 : 0;
  return n;
}

int Tweens::CancelAll() {
  auto& m = Manager::Get();
  m.Ensure();
  int n = m.running;
  for (auto& t : m.tweens) m.MarkDead(t);
  m.Compact();
  return n;
}

void Tweens::SetCapacity(int tweens) {
  auto& m = Manager::Get();
  // At least 1, since doubling 0 would never grow. A value below the running count stops nothing;
  // the next start raises it again.
  m.capacity = std::max(tweens, 1);
  if (!m.advancing) m.tweens.reserve(static_cast<size_t>(m.capacity));
}

int Tweens::capacity() { return Manager::Get().capacity; }

int Tweens::runningCount() {
  auto& m = Manager::Get();
  // After a runtime ends, running keeps its old count until the next Ensure(), so it is not
  // reported.
  return m.installed.expired() ? 0 : m.running;
}

// Stops the tweens that drive this component while the object itself may live on; its moves and
// scales hold no component and continue.
void Tweens::ForgetComponent(const Component* component) {
  auto& m = Manager::Get();
  if (m.running == 0) return;
  for (auto& t : m.tweens)
    if (!t.dead && t.component == component) m.MarkDead(t);
}

// ---- handles ----

bool TweenHandle::active() const {
  if (id_ == 0) return false;
  auto& m = Manager::Get();
  if (m.installed.expired()) return false;
  for (auto& t : m.tweens)
    if (t.id == id_) return !t.dead;
  return false;
}

void TweenHandle::Kill(bool complete) const {
  if (id_ == 0) return;
  auto& m = Manager::Get();
  // Without the runtime that ran the tween, its target may be gone too, so completing it here
  // could write to a freed object.
  if (!m.installed.expired()) m.Kill(id_, complete);
}

}  // namespace engine
