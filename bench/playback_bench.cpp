// Ten minutes of 360-degree video played headless: a content scene whose videos add up to 10
// minutes, with captions, from its first video to its end on the deterministic clock. Reported as
// ratios to floors measured in the same run: the wall time to that of the same number of frames
// of an empty scene (and to the 1 s a CI job may spend), and the heap that playing adds to that of
// the open scene, for 30 and for 120 videos of the same total length (flat: the same small share).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>

#include "platform/local_store.h"
#include "playback/Main_content.h"
#include "playback/VideoManager.h"
#include "tests/playback/fake_clips.h"

namespace {

constexpr int kTotalFrames = 10 * 60 * 30;

struct Played {
  double seconds = 0;
  int64_t frames = 0;
  double heapGrowth = 0;  // peak while playing, above the heap once the scene is open
  double sceneHeap = 0;   // the open scene's own heap, its videos' objects included
  int maxHeld = 0;
  bool ended = false;
};

// Videos 1..n-1 form one segment that ends the content (index 0 is only reached by a saved number).
Played PlayContent(int videos) {
  engine::Runtime rt;
  engine::LocalStore::Install(engine::MakeMemoryStore());
  engine::LocalStore::Get().SetInt("IS_SUBTITLE_ON", 1);
  auto fake = std::make_unique<playback_test::FakeClips>();
  auto* assets = fake.get();
  engine::AssetDelivery::Install(std::move(fake));
  std::vector<playback_test::Video> list(videos);
  // Each plays to 30 frames before its end: together they show 10 minutes.
  const uint64_t each = kTotalFrames / (videos - 1) + VideoManager::frameBeforeEnd;
  for (auto& v : list) v = {each, videos - 1};
  for (int i = 0; i < videos; ++i)
    for (const char* lang : {"en", "es", "zh"})
      rt.AddAsset("sub" + std::to_string(i) + "_" + lang,
                  std::make_shared<engine::TextAsset>("1\n00:00:01,000 --> 00:00:03,000\nLook at the monitor.\n\n"
                                                      "2\n00:00:04,000 --> 00:00:06,000\nCheck the drip.\n"));
  engine::SceneSource src;
  src.name = "Content";
  src.file = "Content.scene.json";
  src.text = playback_test::ContentSceneText(list, *assets, 20);
  const size_t empty = mallinfo2().uordblks;
  auto load = rt.LoadScene(src);
  rt.Step();
  rt.Step();
  assets->loads.reserve(videos * 2);  // the fake's own record of loads is not the content's memory
  auto* end = rt.FindPath("/Canvas/EndUI");
  Played out;
  const size_t base = mallinfo2().uordblks;
  out.sceneHeap = static_cast<double>(base - empty);
  size_t peak = base;
  const auto t0 = std::chrono::steady_clock::now();
  const int64_t limit = rt.frameCount() + kTotalFrames * 2;
  while (end && !end->activeSelf() && rt.frameCount() < limit) {
    rt.Step();
    if (rt.frameCount() % 30 == 0) peak = std::max(peak, mallinfo2().uordblks);
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.frames = rt.frameCount();
  out.heapGrowth = static_cast<double>(peak - base);
  out.maxHeld = assets->maxHeld;
  out.ended = load.Status() == engine::OperationStatus::Succeeded && end && end->activeSelf();
  engine::AssetDelivery::Install(nullptr);
  engine::LocalStore::Install(nullptr);
  return out;
}

double EmptyFrames(int64_t frames) {
  engine::Runtime rt;
  rt.CreateScene("Empty").CreateRoot("Camera");
  const auto t0 = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < frames; ++i) rt.Step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_TenMinutesOfVideo(benchmark::State& state) {
  Played few, many;
  double floor = 0;
  for (auto _ : state) {
    few = PlayContent(31);
    many = PlayContent(121);
    floor = EmptyFrames(many.frames);
  }
  if (!few.ended || !many.ended) state.SkipWithError("the content did not reach its end");
  state.counters["wall_s"] = many.seconds;
  state.counters["wall_to_1s"] = many.seconds / 1.0;
  state.counters["wall_to_empty_frames"] = many.seconds / std::max(floor, 1e-9);
  // Playing adds a sliver of what the scene itself takes, and no more for four times the videos.
  state.counters["play_heap_to_scene_30"] = few.heapGrowth / std::max(few.sceneHeap, 1.0);
  state.counters["play_heap_to_scene_120"] = many.heapGrowth / std::max(many.sceneHeap, 1.0);
  state.counters["clips_held_max_30"] = few.maxHeld;
  state.counters["clips_held_max_120"] = many.maxHeld;
  state.counters["simulated_s"] = static_cast<double>(many.frames) / 30;
}
BENCHMARK(BM_TenMinutesOfVideo)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
