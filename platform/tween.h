#pragma once
// Fades and moves: tweens of UI alpha, material alpha, anchored position and local scale from
// their current value to a target over a duration.
//
// - A duration of 0 (or less) sets the value at once, inside the call, and calls onComplete.
// - Tweens advance in the runtime's tween phase on deltaTime, starting with the frame after the
//   one that started them: on the 30 fps clock a 1 s tween started before frame 1 (or during
//   frame n) ends on frame 30 (n + 30).
// - Loops count legs: 1 plays once, -1 for ever. Yoyo (ping-pong) goes back and forth between
//   the start value and the target; Restart jumps back to the start value for each leg.
// - Several tweens of one value may run at once (none stops another); the later started wins.
// - A tween whose target object (or the component it drives) is destroyed ends quietly: no
//   completion call, no trace. A killed or cancelled tween leaves the value where it is.
// - A finished alpha tween reports the `alpha` trace event (path, value).
// - Capacity: 800 running tweens unless set otherwise. Starting more grows the capacity (it
//   doubles) and logs one line saying so; nothing is refused.
#include <cstdint>
#include <functional>

#include "platform/engine.h"
#include "platform/widgets/graphic.h"

namespace engine {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InOutSine };
enum class LoopType { Restart, Yoyo };

struct TweenOptions {
  Ease ease = Ease::Linear;
  int loops = 1;  // legs; -1 for ever
  LoopType loopType = LoopType::Restart;
  std::function<void()> onComplete;  // when the last leg ends (never for endless tweens)
  // Back and forth between the current value and the target.
  static TweenOptions PingPong(int loops = -1) {
    TweenOptions o;
    o.loops = loops;
    o.loopType = LoopType::Yoyo;
    return o;
  }
};

// Refers to a started tween; empty for one that finished at once or never started.
class TweenHandle {
 public:
  TweenHandle() = default;
  bool active() const;
  // Stops it where it is; with complete, sets the final value first (and calls onComplete).
  void Kill(bool complete = false) const;
  uint64_t id() const { return id_; }

 private:
  friend class Tweens;
  explicit TweenHandle(uint64_t id) : id_(id) {}
  uint64_t id_ = 0;
};

class Tweens {
 public:
  // UI alpha (CanvasGroup, else Graphic; see GetUiAlpha). Nothing starts on an object with
  // neither.
  static TweenHandle UiAlpha(GameObject& target, float to, float duration, TweenOptions options = {});
  // Material alpha (Renderer). Nothing starts on an object without one.
  static TweenHandle MaterialAlpha(GameObject& target, float to, float duration, TweenOptions options = {});
  // Anchored position of an interface element.
  static TweenHandle Move(GameObject& target, Vector2 anchoredTo, float duration, TweenOptions options = {});
  // Local scale.
  static TweenHandle Scale(GameObject& target, Vector3 to, float duration, TweenOptions options = {});

  // Stops every tween of the object; with complete, each first takes its final value. How many.
  static int Kill(GameObject& target, bool complete = false);
  // Stops every running tween where it is. How many.
  static int CancelAll();

  static void SetCapacity(int tweens);
  static int capacity();
  static int runningCount();

 private:
  friend class TweenHandle;
  friend class Graphic;
  friend class CanvasGroup;
  friend class Renderer;
  static void ForgetComponent(const Component* component);
};

}  // namespace engine
