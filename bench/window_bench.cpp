// The window front end: our decoding path of a 2048 x 1024, 30 fps H.264 clip (to frames ready
// for upload) against `ffmpeg -benchmark` decoding the same clip to nothing with the same threads,
// in the same run; and the median window frame (interface over a playing video sphere, Mesa's
// software renderer under an Xvfb of its own), also as a ratio to the same window presenting an
// empty scene.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/device.h"
#include "platform/engine.h"
#include "platform/media.h"
#include "platform/widgets.h"
#include "platform/window/front_end.h"
#include "platform/window/video_decoder.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// At the clip's 30 fps this is five seconds; the same count is given to ffmpeg and to the
// VideoClip of the window benchmark, so the two stay equal.
constexpr int kClipFrames = 150;

// hardware_concurrency() may return 0 when the count is unknown, so at least one thread is used.
int Threads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// Made once per run, never kept.
const std::string& Clip() {
  // The static's initialiser runs ffmpeg on the first call; later calls return the same path, so
  // both benchmarks share one file.
  static std::string path = [] {
    fs::path dir = fs::temp_directory_path() / ("ward360-window-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string p = (dir / "clip2048.mp4").string();
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=2048x1024:r=30 -frames:v " +
                      std::to_string(kClipFrames) +
                      " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 30 -b:v 8M '" + p + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "window bench: ffmpeg could not make the clip\n");
    std::atexit([] { fs::remove_all(fs::path(path).parent_path()); });
    return p;
  }();
  return path;
}

// Seconds of ffmpeg's own decoding to nothing ("rtime" of -benchmark).
double FfmpegSeconds(const std::string& clip, int threads) {
  // ffmpeg prints its benchmark line on stderr, while popen gives just stdout: hence 2>&1.
  std::string cmd = "ffmpeg -nostdin -hide_banner -benchmark -threads " + std::to_string(threads) + " -i '" + clip +
                    "' -f null - 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0;
  char line[1024];
  double rtime = 0;
  // For a line holding rtime=0.310s, r + 6 skips the tag and atof stops at the s, giving 0.31.
  // Without such a line the result stays 0, which the caller reads as not measured.
  while (std::fgets(line, sizeof line, p))
    if (const char* r = std::strstr(line, "rtime=")) rtime = std::atof(r + 6);
  pclose(p);
  return rtime;
}

// Both decoders take turns on the clip in each iteration, so a busy machine weighs on both. The
// reported time covers the two together; the counters tell them apart.
void BM_DecodeAgainstFfmpeg(benchmark::State& state) {
  const std::string& clip = Clip();
  int threads = Threads();
  double ours = 0, theirs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    engine::window::VideoDecoder d(clip, threads);
    frames = d.info().frameCount;
    for (int64_t i = 0; i < frames; ++i) {
      auto f = d.Acquire(i, std::chrono::seconds(10));
      // A frame with another index would mean one was passed over, and the rate below would count
      // frames that were not decoded.
      if (!f || f->index != i) {
        state.SkipWithError("a frame was not decoded");
        return;
      }
      benchmark::DoNotOptimize(f->planes[0][0]);
    }
    // Both totals grow by one pass over the same frames, so their times alone give the ratio: 0.9
    // s for ffmpeg and 1.0 s for ours is 0.9, and above 1 ours is faster.
    ours += std::chrono::duration<double>(Clock::now() - t0).count();
    theirs += FfmpegSeconds(clip, threads);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["threads"] = threads;
  // frames is the count of one pass: 150 frames over 3 iterations in 1.5 seconds give 300 fps.
  state.counters["ours_fps"] = static_cast<double>(frames) * n / ours;
  state.counters["ffmpeg_fps"] = theirs > 0 ? static_cast<double>(frames) * n / theirs : 0;
  // At least 0.9 is the target.
  state.counters["ratio_to_ffmpeg"] = theirs > 0 ? theirs / ours : 0;
}
BENCHMARK(BM_DecodeAgainstFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WindowFrame(benchmark::State& state) {
  std::string error;
  ward360_test::Xvfb x(error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  // SDL reads both variables when it starts, so they are set before the front end is built.
  setenv("DISPLAY", x.display.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  engine::InstallHeadlessDevice();
  std::vector<double> ms, floor;
  {
    engine::window::WindowOptions o;
    o.waitForFrames = true;
    auto front = std::make_unique<engine::window::WindowFrontEnd>(o);
    auto rt = std::make_unique<engine::Runtime>(front->MakeClock());
    auto& scene = rt->CreateScene("Bench");
    scene.CreateRoot("Main Camera").AddComponent<engine::Camera>().isMain = true;
    // The floor: the same window presenting a scene with nothing to draw.
    rt->RunFrames(10);
    for (int i = 0; i < 60; ++i) {
      auto t0 = Clock::now();
      rt->Step();
      floor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    auto clip = std::make_shared<engine::VideoClip>(Clip(), kClipFrames, 30.0);
    auto& sphere = scene.CreateRoot("Sphere");
    sphere.AddComponent<engine::Renderer>();
    auto& player = sphere.AddComponent<engine::VideoPlayer>();
    player.isLooping = true;
    player.SetClip(clip.get());
    auto& canvas = scene.CreateRoot("Canvas");
    canvas.AddComponent<engine::Canvas>();
    canvas.transform().sizeDelta = {1080, 1920};
    for (int i = 0; i < 8; ++i) {
      auto& b = canvas.CreateChild("Button" + std::to_string(i));
      // The rows run from y = 700 down to 700 - 200 * 7 = -700, with gaps of 50 between buttons
      // 150 high.
      b.transform().anchoredPosition = {0, 700.0f - 200.0f * i};
      b.transform().sizeDelta = {800, 150};
      b.AddComponent<engine::Image>().SetColor({0.05f, 0.2f, 0.35f, 0.8f});
      auto& l = b.CreateChild("Label");
      l.transform().sizeDelta = {800, 150};
      auto& t = l.AddComponent<engine::Text>();
      t.SetText(i % 2 ? "Formación clínica 临床培训" : "Clinical training in virtual reality");
      t.SetFontSize(48);
    }
    rt->Step();
    player.Play();
    rt->RunFrames(10);
    for (auto _ : state) {
      auto t0 = Clock::now();
      rt->Step();  // presents the frame before
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // Locals go in reverse order, so clip would be destroyed before rt; the reset takes the player
    // down while its clip still exists.
    rt.reset();
  }
  engine::DeviceService::Install(nullptr);
  // Sorts in place and takes the upper middle value: index 60 of 120 samples, 30 of 60.
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  };
  double frame = median(ms), empty = median(floor);
  state.counters["median_frame_ms"] = frame;
  state.counters["empty_frame_ms"] = empty;
  state.counters["ratio_to_empty_frame"] = empty > 0 ? frame / empty : 0;
}
BENCHMARK(BM_WindowFrame)->Unit(benchmark::kMillisecond)->Iterations(120);

}  // namespace
