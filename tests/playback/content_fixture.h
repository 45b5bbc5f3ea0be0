#pragma once
// A content scene built from a list of videos, on a scripted asset delivery that loads clips by
// key after a set time (or fails, or never answers), counts the clips it holds and checks, when a
// clip is freed, that no player still shows it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "launch/CustomDebug.h"
#include "platform/asset_delivery.h"
#include "platform/engine.h"
#include "platform/local_store.h"
#include "platform/media.h"
#include "platform/tween.h"
#include "platform/widgets.h"
#include "playback/Main_content.h"
#include "playback/VideoLoadFromAddress.h"
#include "playback/VideoManager.h"

namespace playback_test {

class FakeClips : public engine::AssetDeliveryService {
 public:
  struct Clip {
    uint64_t frames = 300;
    double afterSeconds = 0.5;  // negative: never
    bool fails = false;
  };
  std::map<std::string, Clip> clips;
  std::map<std::string, std::shared_ptr<engine::Asset>> others;  // sprites, audio: loaded once
  bool sceneLoadFails = false;
  std::vector<std::string> loads, sceneLoads;
  int held = 0, maxHeld = 0, freedWhileShown = 0;

  FakeClips() {
    hook_ = engine::Runtime::Current().AddPhaseHook(engine::Phase::Input, [this] { Complete(); });
  }
  ~FakeClips() override {
    if (engine::Runtime::Exists()) engine::Runtime::Current().RemovePhaseHook(hook_);
  }
  int LoadCount(const std::string& key) const {
    int n = 0;
    for (auto& k : loads) n += k == key;
    return n;
  }

  engine::OperationHandle<std::shared_ptr<engine::Asset>> LoadAssetAsync(std::string key,
                                                                         const std::type_info&) override {
    loads.push_back(key);
    auto h = engine::OperationHandle<std::shared_ptr<engine::Asset>>::Create();
    auto it = clips.find(key);
    double after = it != clips.end() ? it->second.afterSeconds : 0;
    if (after >= 0) pending_.push_back({h, key, engine::Runtime::Current().time() + after});
    std::weak_ptr<engine::OperationState<std::shared_ptr<engine::Asset>>> weak =
        std::static_pointer_cast<engine::OperationState<std::shared_ptr<engine::Asset>>>(h.base());
    h.state()->onRelease = [this, weak] {
      auto s = weak.lock();
      if (!s || !s->result) return;
      if (auto* clip = dynamic_cast<engine::VideoClip*>(s->result.get())) {
        for (auto* p : engine::Runtime::Current().FindObjectsOfType<engine::VideoPlayer>(true))
          if (p->clip() == clip) ++freedWhileShown;
        --held;
      }
      s->result.reset();
    };
    return h;
  }
  engine::OperationHandle<engine::Scene*> LoadSceneAsync(std::string key, engine::LoadSceneMode, bool, int) override {
    sceneLoads.push_back(key);
    if (sceneLoadFails) {
      auto h = engine::OperationHandle<engine::Scene*>::Create();
      engine::Runtime::Current().Post([s = h.base()] {
        static_cast<engine::OperationState<engine::Scene*>*>(s.get())->Fail("the host did not answer");
      });
      return h;
    }
    // A frame later, as a load from the package cache would be.
    auto h = engine::OperationHandle<engine::Scene*>::Create();
    engine::Runtime::Current().Post([key, s = h.base()] {
      engine::SceneSource src;
      src.name = key;
      src.file = key;
      src.text = R"({"scene": ")" + key + R"(", "objects": [{"name": "Catalog"}]})";
      engine::Runtime::Current().LoadScene(src).OnCompleted([s](const engine::OperationHandle<engine::Scene*>& r) {
        auto* state = static_cast<engine::OperationState<engine::Scene*>*>(s.get());
        r.Status() == engine::OperationStatus::Succeeded ? state->Succeed(r.Result()) : state->Fail(r.Error());
      });
    });
    return h;
  }

  engine::OperationHandle<void> InitializeAsync() override { return Failed<void>(); }
  engine::OperationHandle<std::vector<std::string>> CheckForCatalogUpdates() override {
    return Failed<std::vector<std::string>>();
  }
  engine::OperationHandle<std::vector<std::shared_ptr<engine::ResourceLocator>>> UpdateCatalogs(
      std::vector<std::string>) override {
    return Failed<std::vector<std::shared_ptr<engine::ResourceLocator>>>();
  }
  engine::OperationHandle<int64_t> GetDownloadSizeAsync(std::string) override { return Failed<int64_t>(); }
  engine::OperationHandle<void> DownloadDependenciesAsync(std::string) override { return Failed<void>(); }
  engine::OperationHandle<bool> ClearDependencyCacheAsync(std::string) override { return Failed<bool>(); }
  std::vector<std::string> GetAllCachePaths() const override { return {}; }
  bool compressionEnabled() const override { return false; }
  void SetCompressionEnabled(bool) override {}
  bool ClearAllCachedVersions(std::string_view) override { return false; }
  void SetMainCatalogLocation(std::string) override {}

 private:
  template <class T>
  static engine::OperationHandle<T> Failed() {
    auto h = engine::OperationHandle<T>::Create();
    h.state()->Fail("not served here");
    return h;
  }
  struct Pending {
    engine::OperationHandle<std::shared_ptr<engine::Asset>> h;
    std::string key;
    double due;
  };
  void Complete() {
    double now = engine::Runtime::Current().time();
    auto due = std::move(pending_);
    pending_.clear();
    for (auto& p : due) {
      if (p.due > now + 1e-9) {
        pending_.push_back(std::move(p));
        continue;
      }
      auto* s = p.h.state();
      if (!p.h.IsValid()) continue;  // released while in flight
      auto it = clips.find(p.key);
      if (it != clips.end()) {
        if (it->second.fails) {
          s->Fail("package of " + p.key + " is damaged");
          continue;
        }
        s->percentComplete = 1;
        ++held;
        maxHeld = std::max(maxHeld, held);
        s->Succeed(std::make_shared<engine::VideoClip>(p.key + ".mp4", it->second.frames, 30));
      } else if (auto o = others.find(p.key); o != others.end()) {
        auto asset = std::move(o->second);  // the handle holds it from here on
        others.erase(o);
        s->Succeed(std::move(asset));
      } else {
        s->Fail("no asset " + p.key);
      }
    }
  }
  std::vector<Pending> pending_;
  int hook_ = 0;
};

struct Video {
  uint64_t frames = 300;
  int endVideo = 0;
  bool quiz = false;  // a quiz panel follows a segment ending here
  bool hasTransition = false;
  int quizResumesAt = 0;
};

class ContentFixture : public ::testing::Test {
 protected:
  ContentFixture() {
    rt.SetTraceSink(&sink_);
    rt.SetLogOutput([this](std::string_view m, bool error) {
      if (error) errors.emplace_back(m);
    });
    engine::LocalStore::Install(engine::MakeMemoryStore());
    auto fake = std::make_unique<FakeClips>();
    assets = fake.get();
    engine::AssetDelivery::Install(std::move(fake));
  }
  ~ContentFixture() override {
    rt.RunFrames(1);
    engine::AssetDelivery::Install(nullptr);
    engine::LocalStore::Install(nullptr);
    rt.SetTraceSink(nullptr);
  }

  engine::LocalStore& store() { return engine::LocalStore::Get(); }

  // Opens a content scene of these videos (clip keys "clip0", "clip1"...) and runs its first frame.
  void Open(const std::vector<Video>& videos) {
    using nlohmann::json;
    json items = json::array(), videoObjects = json::array(), quizzes = json::array();
    for (size_t i = 0; i < videos.size(); ++i) {
      std::string key = "clip" + std::to_string(i);
      if (!assets->clips.count(key)) assets->clips[key] = {videos[i].frames};
      json item = {{"videoPlayer", {{"ref", "/Videos/V" + std::to_string(i)}}},
                   {"endVideo", videos[i].endVideo},
                   {"hasTransition", videos[i].hasTransition}};
      if (videos[i].quiz) {
        item["nextQuiz"] = {{"ref", "/Canvas/Quiz" + std::to_string(i)}};
        if (auto own = quizPanels.find(static_cast<int>(i)); own != quizPanels.end()) {
          quizzes.push_back(own->second);
          quizzes.back()["name"] = "Quiz" + std::to_string(i);
        } else {
          quizzes.push_back(
              {{"name", "Quiz" + std::to_string(i)},
               {"active", false},
               {"components",
                {{{"type", "QuizStandIn"},
                  {"fields", {{"videonum", videos[i].quizResumesAt}, {"fbvp", {{"ref", "/Feedback"}}}}}}}}});
        }
      }
      items.push_back(item);
      json subs = json::array();
      for (const char* lang : {"en", "es", "zh"}) {
        std::string sub = "sub" + std::to_string(i) + "_" + lang;
        if (!captions.count(sub)) captions[sub] = "";
        subs.push_back({{"asset", sub}});
      }
      videoObjects.push_back(VideoObject("V" + std::to_string(i), key, subs));
    }
    for (auto& [k, text] : captions) {
      auto a = std::make_shared<engine::TextAsset>(text);
      rt.AddAsset(k, a);
    }
    assets->clips.emplace("feedback", FakeClips::Clip{90});
    json feedback = VideoObject("Feedback", "feedback", json::array());
    json canvasChildren = {{{"name", "Loading"},
                            {"active", false},
                            {"children", {{{"name", "Text"}, {"components", {{{"type", "Text"}}}}}}}},
                           {{"name", "Continue"}, {"active", false}},
                           {{"name", "HiddenMenu"}, {"active", false}},
                           {{"name", "EndUI"}, {"active", false}},
                           {{"name", "Restart"}, {"active", false}},
                           {{"name", "Tip"}, {"active", false}},
                           {{"name", "WhiteSub"}, {"active", false}, {"components", {{{"type", "Text"}}}}}};
    for (auto& q : quizzes) canvasChildren.push_back(q);
    json scene = {
        {"scene", "Content"},
        {"objects",
         {{{"name", "Logic"},
           {"components",
            {{{"type", "Main_content"},
              {"fields",
               {{"loadingUIS", {{"ref", "/Canvas/Loading"}}},
                {"loadingText", {{"ref", "/Canvas/Loading/Text"}}},
                {"blacSphere", {{"ref", "/BlackSphere"}}},
                {"redSphere", {{"ref", "/RedSphere"}}},
                {"ContinueUI", {{"ref", "/Canvas/Continue"}}},
                {"hiddenMenu", {{"ref", "/Canvas/HiddenMenu"}}},
                {"nextsceneRef", "CatalogViewer"},
                {"End_UI", {{"ref", "/Canvas/EndUI"}}}}}},
             {{"type", "VideoManager"},
              {"fields",
               {{"restartBtn", {{"ref", "/Canvas/Restart"}}},
                {"tipBtn", {{"ref", "/Canvas/Tip"}}},
                {"redRoundBg", {{"ref", "/RedRoundBg"}}},
                {"videoPlayers", items},
                {"subtitleNewScript", {{"ref", "/Logic"}}},
                {"whiteSub", {{"ref", "/Canvas/WhiteSub"}}},
                {"main_Content", {{"ref", "/Logic"}}},
                {"clipWaitSeconds", clipWaitSeconds}}}},
             {{"type", "SubtitleNewScript"}}}}},
          {{"name", "BlackSphere"}, {"components", {{{"type", "Renderer"}, {"fields", {{"color", {0, 0, 0, 1}}}}}}}},
          {{"name", "RedSphere"},
           {"active", false},
           {"components", {{{"type", "Renderer"}, {"fields", {{"color", {1, 0, 0, 0}}}}}}}},
          {{"name", "RedRoundBg"}, {"active", false}},
          {{"name", "Videos"}, {"children", videoObjects}},
          feedback,
          {{"name", "Answers"}, {"children", answerObjects}},
          {{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", canvasChildren}}}}};
    engine::SceneSource src;
    src.name = "Content";
    src.file = "Content.scene.json";
    src.text = scene.dump();
    auto h = rt.LoadScene(src);
    rt.Step();
    ASSERT_EQ(h.Status(), engine::OperationStatus::Succeeded) << h.Error();
    rt.Step();  // the scene's first frame
    mc = rt.FindObjectOfType<Main_content>(true);
    vm = rt.FindObjectOfType<VideoManager>(true);
  }

  static nlohmann::json VideoObject(const std::string& name, const std::string& key, const nlohmann::json& subs) {
    return {{"name", name},
            {"active", false},
            {"components",
             {{{"type", "VideoPlayer"}, {"fields", {{"playOnAwake", false}}}},
              {{"type", "Renderer"}, {"fields", {{"color", {1, 1, 1, 0}}}}},
              {{"type", "VideoLoadFromAddress"}, {"fields", {{"videoClipRef", key}, {"subLanguages", subs}}}}}}};
  }

  engine::GameObject* Obj(const std::string& path) const { return rt.FindPath(path); }
  bool Shown(const std::string& path) const {
    auto* o = Obj(path);
    return o && o->activeInHierarchy();
  }
  engine::VideoPlayer* Player(int n) const { return vm->videoPlayers[n].videoPlayer; }
  float Alpha(const std::string& path) const {
    auto* o = Obj(path);
    return o ? engine::GetMaterialAlpha(*o) : -1;
  }
  // Runs frames until cond holds or seconds pass; whether it held.
  template <class F>
  bool RunUntil(F cond, double seconds) {
    double end = rt.time() + seconds;
    while (!cond()) {
      if (rt.time() > end) return false;
      rt.Step();
    }
    return true;
  }
  bool ErrorMentions(const std::string& part) const {
    for (auto& e : errors)
      if (e.find(part) != std::string::npos) return true;
    return false;
  }

  engine::Runtime rt;
  FakeClips* assets = nullptr;
  std::map<std::string, std::string> captions;  // key to SRT text, before Open
  double clipWaitSeconds = 20;
  // Before Open: panels of their own in place of the stand-in, by the video they follow (named
  // "Quiz<n>" under /Canvas), and objects under /Answers (answer videos, say).
  std::map<int, nlohmann::json> quizPanels;
  nlohmann::json answerObjects = nlohmann::json::array();
  Main_content* mc = nullptr;
  VideoManager* vm = nullptr;
  std::vector<std::string> errors;
  // Integer store writes, in order, by key.
  std::map<std::string, std::vector<int64_t>> writes;

 private:
  struct Sink : engine::TraceSink {
    explicit Sink(ContentFixture* f) : f(f) {}
    ContentFixture* f;
    void OnTrace(std::string_view ev, const std::vector<engine::TraceField>& fields) override {
      if (ev != "store" || fields.size() < 2) return;
      auto* key = std::get_if<std::string>(&fields[0].value);
      auto* value = std::get_if<int64_t>(&fields[1].value);
      if (key && value) f->writes[*key].push_back(*value);
    }
  };
  Sink sink_{this};
};

}  // namespace playback_test
