// Ten simulated minutes of a scene with a few hundred objects, played by the headless runner at
// full speed with its trace and transcript: the wall time a CI job pays for a long session.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/event_log.h"
#include "app/runner.h"
#include "app/trace_file.h"
#include "app/transcript.h"
#include "platform/engine.h"
#include "platform/widgets.h"

using namespace engine;

namespace {

// Something changes every second, as panels and counters of a real scene do.
class BenchBlinker : public Component {
 public:
  Text* label = nullptr;
  GameObject* panel = nullptr;
  float elapsed = 0;
  int ticks = 0;
  void Update() override {
    elapsed += Time::deltaTime();
    if (elapsed < 1) return;
    elapsed -= 1;
    ++ticks;
    if (panel) panel->SetActive(!panel->activeSelf());
    if (label) label->SetText(std::to_string(ticks));
  }
  static void Bind(ClassBuilder<BenchBlinker>&) {}
};
ENGINE_REGISTER_COMPONENT(BenchBlinker, "BenchBlinker")

// 300 objects: 10 panels of 29 children each, with texts, images and a blinker per panel.
void BuildScene(Scene& scene) {
  auto& canvas = scene.CreateRoot("Canvas");
  canvas.AddComponent<Canvas>();
  for (int p = 0; p < 10; ++p) {
    auto& panel = canvas.CreateChild("Panel " + std::to_string(p));
    auto& label = panel.CreateChild("Label");
    auto& text = label.AddComponent<Text>();
    for (int c = 0; c < 27; ++c) {
      auto& child = panel.CreateChild("Item " + std::to_string(c));
      if (c % 2)
        child.AddComponent<Image>();
      else
        child.AddComponent<Text>().SetText("item");
    }
    auto& blink = canvas.CreateChild("Blinker " + std::to_string(p)).AddComponent<BenchBlinker>();
    blink.label = &text;
    blink.panel = &panel.CreateChild("Badge");
  }
}

void BM_TenSimulatedMinutes(benchmark::State& state) {
  std::FILE* devnull = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    ward360::app::EventLog events;
    ward360::app::Transcript transcript(devnull, false);
    ward360::app::TraceFile trace("/dev/null");
    events.AddListener([&](const ward360::app::Event& e) { transcript.Write(e); });
    events.AddListener([&](const ward360::app::Event& e) { trace.Write(e); });
    Runtime rt;
    rt.SetTraceSink(&events);
    BuildScene(rt.CreateScene("Bench"));
    ward360::app::Runner runner(rt, events, ward360::app::Pacing{});
    runner.RunFor(600);
    benchmark::DoNotOptimize(rt.frameCount());
    state.counters["frames"] = static_cast<double>(rt.frameCount());
    state.counters["events"] = static_cast<double>(events.events().size());
  }
  std::fclose(devnull);
}
BENCHMARK(BM_TenSimulatedMinutes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
