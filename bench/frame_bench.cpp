// One frame of a synthetic scene, and the memory of loading and unloading a large scene.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <string>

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
  Routine WaitLoop(bool seconds) {
    for (;;) {
      if (seconds) co_await WaitSeconds(0.5);
      else co_await WaitNextFrame();
    }
  }
};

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

void BM_Frame(benchmark::State& state) {
  Runtime rt;
  auto& scene = rt.CreateScene("Bench");
  BuildScene(scene);
  rt.RunFrames(3);
  std::vector<double> samples;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    rt.Step();
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(samples.begin(), samples.end());
  state.counters["median_us"] = samples[samples.size() / 2];
  state.counters["target_us"] = 100;
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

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
  auto cycle = [&] {
    rt.LoadScene({"Big", "big.json", text});
    rt.Step();
    rt.LoadScene({"Empty", "empty.json", R"({"objects": []})"});
    rt.Step();
  };
  cycle();  // warm up allocator pools
  size_t before = mallinfo2().uordblks;
  for (auto _ : state)
    for (int i = 0; i < 100; ++i) cycle();
  size_t after = mallinfo2().uordblks;
  state.counters["heap_growth_bytes"] = static_cast<double>(after > before ? after - before : 0);
}
BENCHMARK(BM_LoadUnload2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
