// One frame of a synthetic scene, and the memory of loading and unloading a large scene.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/frame_floor.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/widgets.h"

using namespace engine;

namespace {

class Spinner : public Component {
 public:
  float angle = 0;
  void Update() override { angle += Time::deltaTime(); }
  static void Bind(ClassBuilder<Spinner>& c) { c.Field("angle", &Spinner::angle); }
};
ENGINE_REGISTER_COMPONENT(Spinner, "BenchSpinner")

class Waiter : public Component {
 public:
  // Never returns: each pass suspends once, so a waiter costs one resume per frame, or one per
  // half second when `seconds` is true.
  Routine WaitLoop(bool seconds) {
    for (;;) {
      if (seconds) co_await WaitSeconds(0.5);
      else co_await WaitNextFrame();
    }
  }
};

// Children take their one component in order of creation: the first 500 a Spinner, the next 300 a
// Waiter, the next 200 a fade. The other 960 of the 1,960 children stay bare. The three counts
// must match those in frame_floor.h, or the ratio compares unlike work.
void BuildScene(Scene& scene) {
  // 2,000 objects: 40 roots of 49 children each (plus the roots); 200 of them fade back and forth.
  int made = 0, spinners = 0, waiters = 0, faders = 0;
  for (int r = 0; made < 2000; ++r) {
    auto& root = scene.CreateRoot("Root" + std::to_string(r));
    ++made;
    for (int c = 0; c < 49 && made < 2000; ++c, ++made) {
      auto& o = root.CreateChild("Child" + std::to_string(c));
      if (spinners < 500) {
        o.AddComponent<Spinner>();
        ++spinners;
      } else if (waiters < 300) {
        // Even counts wait by time and odd ones by frame, which splits the 300 into 150 and 150.
        auto& w = o.AddComponent<Waiter>();
        (void)w.StartCoroutine(w.WaitLoop(waiters % 2 == 0));
        ++waiters;
      } else if (faders < 200) {
        o.AddComponent<CanvasGroup>();
        Tweens::UiAlpha(o, 0, 1.0f, TweenOptions::PingPong());
        ++faders;
      }
    }
  }
}

// The runtime's frame and its floor (frame_floor.h) step by turns, so both see the same load.
void BM_Frame(benchmark::State& state) {
  Runtime rt;
  auto& scene = rt.CreateScene("Bench");
  BuildScene(scene);
  // Three frames on each side before timing keep first-frame work out of the samples.
  rt.RunFrames(3);
  frame_floor::Floor floor;
  for (int i = 0; i < 3; ++i) floor.Step();
  std::vector<double> frame, bare;
  auto us = [](auto d) { return std::chrono::duration<double, std::micro>(d).count(); };
  // The library's own time covers both steps of an iteration; only the counters below tell them
  // apart.
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    rt.Step();
    auto t1 = std::chrono::steady_clock::now();
    floor.Step();
    auto t2 = std::chrono::steady_clock::now();
    frame.push_back(us(t1 - t0));
    bare.push_back(us(t2 - t1));
  }
  // Reorders the samples in place and takes the upper middle one: index 2 of 4. A few slow frames
  // hardly move it, as they would a mean.
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  double f = median(frame), b = median(bare);
  state.counters["median_us"] = f;
  state.counters["floor_us"] = b;
  state.counters["ratio_to_floor"] = f / b;
  state.counters["target_ratio"] = 2;
  if (f / b > 2) state.SetLabel("above target: more than 2 times the floor");
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

// The type and field names must match those Spinner registers and binds.
std::string SceneText(int objects) {
  std::string s = R"({"scene": "Big", "objects": [)";
  for (int i = 0; i < objects; ++i) {
    if (i) s += ",";
    s += R"({"name": "O)" + std::to_string(i) + R"(", "components": [{"type": "BenchSpinner", "fields": {"angle": 1}}]})";
  }
  return s + "]}";
}

void BM_LoadUnload2000(benchmark::State& state) {
  Runtime rt;
  std::string text = SceneText(2000);
  // Loading the empty scene is what unloads the big one.
  auto cycle = [&] {
    rt.LoadScene({"Big", "big.json", text});
    rt.Step();
    rt.LoadScene({"Empty", "empty.json", R"({"objects": []})"});
    rt.Step();
  };
  cycle();  // warm up allocator pools
  // Counts bytes in use, so freed memory the allocator keeps is not growth.
  size_t before = mallinfo2().uordblks;
  for (auto _ : state)
    for (int i = 0; i < 100; ++i) cycle();
  size_t after = mallinfo2().uordblks;
  // The sizes are unsigned: a heap that shrank would wrap to a huge number, so it reports 0.
  state.counters["heap_growth_bytes"] = static_cast<double>(after > before ? after - before : 0);
}
BENCHMARK(BM_LoadUnload2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
