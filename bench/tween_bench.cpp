// The per-frame cost of running tweens: 200 endless ping-pongs of every kind must cost well
// under 20 microseconds a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/widgets.h"

using namespace engine;

namespace {

void StartTweens(Scene& scene, int count) {
  auto& canvas = scene.CreateRoot("Canvas");
  canvas.AddComponent<Canvas>();
  for (int i = 0; i < count; ++i) {
    auto& o = canvas.CreateChild("Item" + std::to_string(i));
    o.AddComponent<Image>();
    o.AddComponent<Renderer>();
    switch (i % 4) {
      case 0: Tweens::UiAlpha(o, 0, 2, TweenOptions::PingPong()); break;
      case 1: Tweens::MaterialAlpha(o, 0, 1.5f, TweenOptions::PingPong()); break;
      case 2: Tweens::Move(o, {300, -200}, 1, TweenOptions::PingPong()); break;
      default: Tweens::Scale(o, {2, 2, 1}, 0.5f, TweenOptions::PingPong()); break;
    }
  }
}

// Whole frames of a scene whose only work is its tweens (0 tweens: the bare frame).
void BM_TweenFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Runtime rt;
  auto& scene = rt.CreateScene("Bench");
  StartTweens(scene, count);
  rt.RunFrames(3);
  std::vector<double> samples;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    rt.Step();
    auto t1 = std::chrono::steady_clock::now();
    samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  state.counters["median_us"] = samples[samples.size() / 2];
  state.counters["tweens"] = Tweens::runningCount();
}
BENCHMARK(BM_TweenFrame)->Arg(0)->Arg(200)->Arg(800);

}  // namespace
