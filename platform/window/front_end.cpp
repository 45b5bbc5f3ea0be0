/*
 * Runs one SDL window around the runtime: each presented frame drains the window's events, brings
 * decoders and voices in line with the scene's players, paints, and swaps the buffers. Device
 * state such as touches and head pose is fed at once, while interface events wait in a queue that
 * a hook empties in the runtime's next input phase. Media state is kept per player object and
 * swept every frame, so whatever stops playing gives up its decoder, texture and voice. The clock
 * at the end drives it by presenting the finished frame before it hands out the time of the next.
 * GL objects live between context creation and deletion, which fixes the order of construction and
 * teardown.
 */
#include "platform/window/front_end.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/device.h"
#include "platform/engine/runtime_hook.h"
#include "platform/media.h"
#include "platform/widgets.h"
#include "platform/window/audio.h"
#include "platform/window/gl_renderer.h"
#include "platform/window/scene_painter.h"
#include "platform/window/text_raster.h"
#include "platform/window/video_decoder.h"
#include "platform/window/x_errors.h"
#include "platform/xr.h"

namespace engine::window {

namespace {

// Applies when a caller asks to wait; otherwise the wait is zero and a late picture is simply not
// uploaded that frame.
constexpr auto kFrameWait = std::chrono::milliseconds(5000);  // a decoder this late has failed
constexpr float kKeyTurn = 15;                                // degrees per arrow key
// A drag of 100 pixels turns the head 30 degrees.
constexpr float kDragTurn = 0.3f;                             // degrees per window pixel dragged

const char* kKeys = kWindowKeys;

void Say(const std::string& msg) { std::fprintf(stderr, "ward360: %s\n", msg.c_str()); }

}  // namespace

class FrontEnd {
 public:
  // The destructor does not run when a constructor throws, so each failing step from the window on
  // releases by hand what the steps before it took.
  explicit FrontEnd(WindowOptions o) : o_(std::move(o)), viewer_(o_.viewer) {
    // A variable that is set but empty counts as unset.
    auto set = [](const char* v) { return std::getenv(v) && *std::getenv(v); };
    // Without a desktop SDL would try the console's framebuffer, which is never what is meant.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER"))
      throw std::runtime_error("cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set; "
                               "run on a desktop, or under xvfb-run)");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
      throw std::runtime_error(std::string("cannot open a window: no display (is DISPLAY set, is an X server or "
                                           "Wayland running?): ") +
                               SDL_GetError());
    KeepXErrors();
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Size(w_, h_);
    window_ = SDL_CreateWindow("ward360", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w_, h_,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window_) {
      // The reason is read before Quit, since shutting SDL down can replace its error text.
      std::string e = Why();
      Quit();
      throw std::runtime_error("cannot open a window: " + e);
    }
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) {
      std::string e = Why();
      SDL_DestroyWindow(window_);
      Quit();
      throw std::runtime_error("cannot draw: the graphics driver offers no OpenGL 3.3 core context (install "
                               "libgl1-mesa-dri for software drawing): " +
                               e);
    }
    // Swaps do not wait for the display's refresh; otherwise the screen would pace the run.
    SDL_GL_SetSwapInterval(0);
    // Both need the context made current above. If the text raster throws, the renderer already
    // exists and has to go before the context, because its destructor makes GL calls.
    try {
      renderer_ = std::make_unique<GlRenderer>();
      text_ = std::make_unique<TextRaster>();
    } catch (...) {
      renderer_.reset();
      SDL_GL_DeleteContext(gl_);
      SDL_DestroyWindow(window_);
      Quit();
      throw;
    }
    // The painter borrows the renderer and the text raster, and calls back here for pictures, so
    // it must be destroyed before them.
    painter_ = std::make_unique<ScenePainter>(
        *renderer_, *text_, [this](const VideoPlayer& p) -> const VideoTexture* { return VideoOf(p); },
        [this](const Sprite& s) { return FileOf(s, "its picture is not drawn"); });
    mixer_ = std::make_unique<Mixer>();
    if (!mixer_->error().empty()) Say(mixer_->error() + "; playing without sound");
    // Pictures and clips are copied out of their packages where they load, not while drawing.
    FileAsset::SetFilesWanted(true);
  }

  // Streams own video textures and the renderer owns programs and buffers, so they are released
  // while the context still exists. Voices need no removal one by one because the mixer goes as a
  // whole.
  ~FrontEnd() {
    FileAsset::SetFilesWanted(false);
    streams_.clear();
    sources_.clear();
    mixer_.reset();
    painter_.reset();
    text_.reset();
    renderer_.reset();
    SDL_GL_DeleteContext(gl_);
    SDL_DestroyWindow(window_);
    Quit();
  }

  // Input comes first so that a turn of the head shows in this very picture, and media comes
  // before drawing so that the textures hold the frame being painted.
  void Present() {
    Pump();
    SyncMedia(o_.waitForFrames);
    Draw();
    // The small margin absorbs rounding: a clock at 1.9999999999 still meets a request for 2. The
    // picture is saved before the swap, after which the back buffer's content is undefined.
    if (o_.screenshotAt >= 0 && Runtime::Exists() && Runtime::Current().time() + 1e-9 >= o_.screenshotAt) {
      // A negative time means no request, so the picture is taken once.
      o_.screenshotAt = -1;
      if (auto e = Save(o_.screenshotFile); !e.empty()) Say(e);
    }
    SDL_GL_SwapWindow(window_);
    renderer_->EndFrame();
  }

  // Handles no input and swaps nothing, so the visible window does not change; the picture is read
  // from the back buffer.
  std::string Screenshot(const std::string& file) {
    SyncMedia(true);
    Draw();
    return Save(file);
  }

 private:
  // What one video player holds while it is in use. A failed file stays marked here, so it is not
  // opened again every frame; a change of path clears the mark.
  struct Stream {
    Ref<const VideoPlayer> player;  // the key's object, so that a freed one is dropped first
    std::string path;
    std::unique_ptr<VideoDecoder> decoder;
    // Made at once, so that lookups can ask whether it is empty without a null check.
    std::unique_ptr<VideoTexture> texture = std::make_unique<VideoTexture>();
    bool failed = false, seen = false;
    int voice = -1;
  };
  struct Source {
    Ref<const AudioSource> source;
    // Stays -1 until the sound has been decoded, for video streams as well.
    int voice = -1;
    bool seen = false;
  };
  // A pointer event waiting for the input phase, its position already in screen pixels.
  struct Pending {
    enum class Kind { Down, Move, Up } kind;
    Vector2 at;
  };

  static std::string Why() {
    std::string e = SDL_GetError();
    if (auto x = LastXError(); !x.empty()) e += " (X error: " + x + ")";
    return e;
  }
  void Quit() {
    SDL_Quit();
    StopKeepingXErrors();
  }

  void Size(int& w, int& h) const {
    auto& s = DeviceService::Get().screen();
    // A 1080 by 1920 screen at a scale of one third gives 360 by 640. The lower bound of 1 keeps a
    // tiny scale from asking for an empty window.
    w = std::max(1, static_cast<int>(std::lround(static_cast<float>(s.width()) * o_.scale)));
    h = std::max(1, static_cast<int>(std::lround(static_cast<float>(s.height()) * o_.scale)));
  }

  // Decides what the mouse means: in stereo a drag turns the head, otherwise it touches the
  // screen.
  bool Stereo() const { return viewer_ || XRService::Get().subsystemsRunning(); }

  // Window pixels (top left) to screen pixels (bottom left).
  Vector2 ToScreen(int x, int y) const {
    // With a 360 by 640 window on a 1080 by 1920 screen, window point (90, 160) becomes (270,
    // 1440): a quarter from the left, three quarters from the bottom.
    auto& s = DeviceService::Get().screen();
    return {static_cast<float>(x) / static_cast<float>(w_) * static_cast<float>(s.width()),
            (1.0f - static_cast<float>(y) / static_cast<float>(h_)) * static_cast<float>(s.height())};
  }

  void Turn(float dyaw, float dpitch) {
    auto& d = DeviceService::Get();
    Vector3 pose = d.headPose().value_or(Vector3{});  // (pitch, yaw, roll)
    // Pitch stops just short of straight up and down: at 80, a further 15 gives 89, not 95.
    float pitch = std::clamp(pose.x + dpitch, -89.0f, 89.0f);
    // The setter takes yaw before pitch, unlike the stored vector.
    d.SetHeadPose(pose.y + dyaw, pitch, pose.z);
  }

  void Key(SDL_Keycode k) {
    auto& d = DeviceService::Get();
    static const std::map<SDL_Keycode, DeviceOrientation> held = {
        {SDLK_1, DeviceOrientation::Portrait},       {SDLK_2, DeviceOrientation::PortraitUpsideDown},
        {SDLK_3, DeviceOrientation::LandscapeLeft},  {SDLK_4, DeviceOrientation::LandscapeRight},
        {SDLK_5, DeviceOrientation::FaceUp},         {SDLK_6, DeviceOrientation::FaceDown}};
    if (auto it = held.find(k); it != held.end()) return d.SetDeviceOrientation(it->second);
    // Null when another kind of XR service is installed; the gear and close keys then do nothing.
    auto* xr = dynamic_cast<HeadlessXR*>(&XRService::Get());
    switch (k) {
      case SDLK_F1: help_ = !help_; break;
      case SDLK_LEFT: Turn(-kKeyTurn, 0); break;
      case SDLK_RIGHT: Turn(kKeyTurn, 0); break;
      case SDLK_UP: Turn(0, -kKeyTurn); break;
      case SDLK_DOWN: Turn(0, kKeyTurn); break;
      case SDLK_SPACE: d.input().FeedPress("Fire1"); break;
      case SDLK_g:
        if (xr) xr->PressGearButton();
        break;
      case SDLK_ESCAPE:
        if (xr) xr->PressCloseButton();
        break;
      case SDLK_v: viewer_ = !viewer_; break;
      default: break;
    }
  }

  // Touches and the mouse position go straight to the device's input, while a copy of each pointer
  // event is queued for the interface. The queue keeps arrival order, so a press and release
  // within one frame both arrive.
  void Pump() {
    auto& input = DeviceService::Get().input();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          if (Runtime::Exists()) Runtime::Current().Quit();
          break;
        case SDL_KEYDOWN:
          // Auto-repeat is dropped: a held arrow key turns the head one step.
          if (!e.key.repeat) Key(e.key.keysym.sym);
          break;
        case SDL_MOUSEBUTTONDOWN:
          if (e.button.button != SDL_BUTTON_LEFT) break;
          // Set in stereo too, where it tells a head-turning drag from mere movement.
          down_ = true;
          dragX_ = e.button.x;
          dragY_ = e.button.y;
          if (!Stereo()) {
            Vector2 p = ToScreen(e.button.x, e.button.y);
            input.FeedMousePosition(p);
            input.FeedMouseHeld(0, true);
            input.FeedTouchBegin(0, p);
            pointer_.push_back({Pending::Kind::Down, p});
          }
          break;
        case SDL_MOUSEMOTION: {
          Vector2 p = ToScreen(e.motion.x, e.motion.y);
          if (Stereo()) {
            // The reference point moves along with every event, so each one adds just its own
            // step: 10 pixels give 3 degrees.
            if (down_) Turn(static_cast<float>(e.motion.x - dragX_) * kDragTurn, static_cast<float>(e.motion.y - dragY_) * kDragTurn);
            dragX_ = e.motion.x;
            dragY_ = e.motion.y;
            break;
          }
          input.FeedMousePosition(p);
          if (down_) input.FeedTouchMove(0, p);
          pointer_.push_back({Pending::Kind::Move, p});
          break;
        }
        case SDL_MOUSEBUTTONUP:
          // A release whose press this window did not see is ignored.
          if (e.button.button != SDL_BUTTON_LEFT || !down_) break;
          down_ = false;
          if (!Stereo()) {
            Vector2 p = ToScreen(e.button.x, e.button.y);
            input.FeedMouseHeld(0, false);
            input.FeedTouchEnd(0);
            pointer_.push_back({Pending::Kind::Up, p});
          }
          break;
        default: break;
      }
    }
    // Pointer events reach the interface in the input phase, with the rest of the frame's input.
    if (!pointer_.empty()) inputHook_.Ensure();
  }

  // Called by the input hook. The queue is swapped out first, so it is already empty while the
  // handlers run.
  void ApplyPointer() {
    auto& es = EventSystem::current();
    std::vector<Pending> events;
    events.swap(pointer_);
    for (auto& p : events) {
      // An open list takes the press that follows it: a row is chosen, and anywhere it closes.
      if (p.kind == Pending::Kind::Down && ChooseFromOpenList(p.at)) {
        // The release belonging to this press is swallowed as well; otherwise the interface would
        // get an up without its down.
        swallowUp_ = true;
        continue;
      }
      if (p.kind == Pending::Kind::Up && swallowUp_) {
        swallowUp_ = false;
        continue;
      }
      if (p.kind == Pending::Kind::Down) es.PointerDown(p.at);
      else if (p.kind == Pending::Kind::Move) es.PointerMove(p.at);
      else es.PointerUp(p.at);
    }
  }

  // Returns true if a list was open, even when the press hit no row: a negative row closes the
  // list and leaves its value alone.
  bool ChooseFromOpenList(Vector2 at) {
    bool open = false;
    for (auto& l : painter_->openLists()) {
      Dropdown* d = l.dropdown;
      if (!d || !d->isExpanded()) continue;
      open = true;
      if (int row = l.RowAtScreen(at); row >= 0) d->SetValue(row);
      d->Hide();
    }
    return open;
  }

  // Null until a first picture has been uploaded. It looks up without inserting, so painting does
  // not create streams.
  const VideoTexture* VideoOf(const VideoPlayer& p) {
    auto it = streams_.find(&p);
    if (it == streams_.end() || it->second.texture->empty()) return nullptr;
    return it->second.texture.get();
  }

  // A media asset's file, copied out of its package on first use; a failure is said once.
  const std::string& FileOf(const FileAsset& a, const char* consequence) {
    const std::string& file = a.File();
    // The suffix keeps this message apart from decoding errors, which share the same set. An empty
    // file without an error is passed back silently.
    if (file.empty() && !a.fileError().empty() && told_.insert(a.key + "#file").second)
      Say(a.fileError() + "; " + consequence);
    return file;
  }

  // Decodes each path once on a thread of its own, shared by all players of that file. Returns
  // null both while decoding runs and after it failed, so callers just try again next frame.
  std::shared_ptr<const Pcm> Sound(const std::string& path) {
    auto it = sounds_.find(path);
    // The async policy matters: a deferred task would never report ready to the poll below, and
    // the sound would never start.
    if (it == sounds_.end()) it = sounds_.emplace(path, std::async(std::launch::async, DecodeAudio, path).share()).first;
    auto& f = it->second;
    if (f.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return nullptr;
    try {
      // A stored failure is thrown again on every call, hence the record of what was already said.
      return f.get();
    } catch (const std::exception& e) {
      if (told_.insert(path + "#sound").second) Say(e.what());
      return nullptr;
    }
  }

  // Marks the entries still in use, then drops the rest. The wait concerns video pictures; sound
  // is polled either way.
  void SyncMedia(bool wait) {
    if (!Runtime::Exists()) return;
    auto& rt = Runtime::Current();
    // Entries of freed objects go before any lookup: a new object may come at the same address.
    Forget(streams_, [](const Stream& s) { return !s.player; });
    Forget(sources_, [](const Source& s) { return !s.source; });
    for (auto& [k, s] : streams_) s.seen = false;
    for (auto& [k, s] : sources_) s.seen = false;
    for (VideoPlayer* p : rt.FindObjectsOfType<VideoPlayer>()) {
      VideoClip* clip = p->clip();
      if (!p->isActiveAndEnabled() || !clip) continue;
      // A player in none of these states is not marked, so its stream is dropped at the end.
      if (!(p->isPrepared() || p->isPlaying() || p->isPaused())) continue;
      const std::string& file = FileOf(*clip, "its sphere stays without a picture");
      if (file.empty()) continue;
      Stream& s = streams_[p];
      s.player = p;
      s.seen = true;
      // True for a new entry, whose path is empty, and after a change of clip. The fresh texture
      // keeps the old clip's picture from showing, and from being taken for the new clip's frame
      // of the same number.
      if (s.path != file) {
        if (s.voice >= 0) mixer_->RemoveVoice(s.voice);
        s.decoder.reset();
        s.texture = std::make_unique<VideoTexture>();
        s.path = file;
        s.failed = false;
        s.voice = -1;
      }
      if (s.failed) continue;
      if (!s.decoder) {
        try {
          s.decoder = std::make_unique<VideoDecoder>(file, o_.decoderThreads);
        } catch (const std::exception& e) {
          s.failed = true;
          if (told_.insert(file).second) Say(std::string(e.what()) + "; its sphere stays without a picture");
          continue;
        }
      }
      auto frame = s.decoder->Acquire(p->frame(), wait ? kFrameWait : std::chrono::milliseconds(0));
      // Without a new frame the texture keeps the last picture.
      if (frame) s.texture->Upload(*frame);
      if (auto e = s.decoder->error(); !e.empty() && told_.insert(file).second) Say(e);
      if (s.decoder->info().hasAudio && p->audioRoute() != "none") {
        // Sound may be ready later than the picture; as the player's current time is passed each
        // frame, it joins there and not at the beginning.
        if (auto pcm = Sound(file)) {
          if (s.voice < 0) s.voice = mixer_->AddVoice();
          mixer_->SetVoice(s.voice, pcm, p->isPlaying(), p->time(), 1, p->isLooping);
        }
      }
    }
    for (AudioSource* a : rt.FindObjectsOfType<AudioSource>()) {
      AudioClip* clip = a->clip();
      if (!a->isActiveAndEnabled() || !clip) continue;
      const std::string& file = FileOf(*clip, "it plays without sound");
      if (file.empty()) continue;
      Source& s = sources_[a];
      s.source = a;
      s.seen = true;
      auto pcm = Sound(file);
      if (!pcm) continue;
      if (s.voice < 0) s.voice = mixer_->AddVoice();
      mixer_->SetVoice(s.voice, pcm, a->isPlaying() && !a->isPaused(), a->time(), a->volume(), a->loop);
    }
    // Entries not marked above belong to objects that are disabled, stopped or without a usable
    // clip.
    auto unseen = [](const auto& e) { return !e.seen; };
    Forget(streams_, unseen);
    Forget(sources_, unseen);
  }

  // Players and sources gone from the scenes (or not playing) lose their voices; their keys are
  // never dereferenced.
  template <class Map, class Gone>
  void Forget(Map& m, Gone gone) {
    // The voice is handed back before the entry that holds its number disappears.
    std::erase_if(m, [&](auto& kv) {
      if (!gone(kv.second)) return false;
      if (kv.second.voice >= 0) mixer_->RemoveVoice(kv.second.voice);
      return true;
    });
  }

  void Draw() {
    int w, h;
    Size(w, h);
    if (w != w_ || h != h_) {
      // The screen turned: the window takes its shape.
      w_ = w;
      h_ = h;
      SDL_SetWindowSize(window_, w_, h_);
    }
    // The drawable can differ from the requested size, on high-density displays for instance.
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w != w_ || h != h_) {
      // A window manager that refuses the size: draw into what there is.
      w_ = w;
      h_ = h;
    }
    // Carries both the pixels drawn into and the device's screen size, which differ by the window
    // scale.
    PaintTarget t;
    t.width = w_;
    t.height = h_;
    auto& s = DeviceService::Get().screen();
    t.screenWidth = s.width();
    t.screenHeight = s.height();
    t.stereo = Stereo();
    if (Runtime::Exists()) painter_->Paint(Runtime::Current(), t);
    if (help_) painter_->PaintOverlay(t, kKeys);
  }

  // Reads the buffer just drawn, so it belongs between Draw and the swap.
  std::string Save(const std::string& file) {
    Picture p = renderer_->ReadPixels(w_, h_);
    return WritePng(file, p);
  }

  // Declared before viewer_, which is initialised from it.
  WindowOptions o_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  // Size drawn into, also used to convert mouse positions.
  int w_ = 0, h_ = 0;
  std::unique_ptr<GlRenderer> renderer_;
  std::unique_ptr<TextRaster> text_;
  std::unique_ptr<ScenePainter> painter_;
  std::unique_ptr<Mixer> mixer_;
  // Keys serve for lookup alone; the reference inside each entry tells whether the object still
  // lives.
  std::map<const VideoPlayer*, Stream> streams_;
  std::map<const AudioSource*, Source> sources_;
  // Entries stay for the window's life. At shutdown a decode still running is waited for, as the
  // last future from std::async blocks when destroyed.
  std::map<std::string, std::shared_future<std::shared_ptr<const Pcm>>> sounds_;
  std::set<std::string> told_;  // messages said once
  std::vector<Pending> pointer_;
  RuntimeHook inputHook_{Phase::Input, [this] { ApplyPointer(); }};
  bool viewer_ = false, help_ = false, down_ = false, swallowUp_ = false;
  int dragX_ = 0, dragY_ = 0;
};

namespace {

class PresentingClock : public Clock {
 public:
  explicit PresentingClock(WindowFrontEnd& w) : w_(w) {}
  // Frame 0 has nothing before it to show. Times come from the frame number and not from a running
  // sum, so no rounding builds up: frame 45 is at 1.5 seconds.
  double NextFrameTime(int64_t frame) override {
    if (frame > 0) w_.Present();
    return static_cast<double>(frame) / 30.0;
  }

 private:
  WindowFrontEnd& w_;
};

}  // namespace

WindowFrontEnd::WindowFrontEnd(WindowOptions options) : impl_(std::make_unique<FrontEnd>(std::move(options))) {}
// Defined here, where FrontEnd is a complete type, as its unique_ptr needs to delete it.
WindowFrontEnd::~WindowFrontEnd() = default;
std::unique_ptr<Clock> WindowFrontEnd::MakeClock() { return std::make_unique<PresentingClock>(*this); }
void WindowFrontEnd::Present() { impl_->Present(); }
std::string WindowFrontEnd::Screenshot(const std::string& file) { return impl_->Screenshot(file); }

}  // namespace engine::window
