/*
 * Stands in for the network and package cache, so that a test decides when and how each load ends.
 * A load request is only noted when made; a hook in the runtime's Input phase settles those whose
 * time has come, so none finishes inside the call that asked for it. Releasing a handle runs the
 * callback set at its request, which keeps the count of held clips. ContentSceneText scripts a
 * clip for each video and returns scene text whose references match the object names in that same
 * text. A Runtime must exist before a FakeClips is made.
 */
#pragma once
// A scripted asset delivery for content scenes: it loads clips by key after a set time (or
// fails, or never answers), counts the clips it holds and checks, when a clip is freed, that no
// player still shows it; and the text of a content scene made of a list of videos.
#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/asset_delivery.h"
#include "platform/engine.h"
#include "platform/media.h"
#include "platform/widgets.h"

namespace playback_test {

class FakeClips : public engine::AssetDeliveryService {
 public:
  struct Clip {
    uint64_t frames = 300;
    double afterSeconds = 0.5;  // negative: never
    bool fails = false;
  };
  // By asset key. The delay is read when a load is requested, but frames and fails only when it
  // settles, so changing those two also affects a load in flight.
  std::map<std::string, Clip> clips;
  std::map<std::string, std::shared_ptr<engine::Asset>> others;  // sprites, audio: loaded once
  bool sceneLoadFails = false;
  // Keys in the order requested, including loads that later fail or never answer.
  std::vector<std::string> loads, sceneLoads;
  // held counts clips delivered and not yet released, so loads in flight are not in it;
  // freedWhileShown goes up by one for each player still on a clip as it is released.
  int held = 0, maxHeld = 0, freedWhileShown = 0;

  FakeClips() {
    hook_ = engine::Runtime::Current().AddPhaseHook(engine::Phase::Input, [this] { Complete(); });
  }
  ~FakeClips() override {
    // The runtime may be gone first, and then there is no hook left to remove.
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
    // A key without a clip entry waits 0 s and settles at the next Input phase, from others or as
    // a failure.
    double after = it != clips.end() ? it->second.afterSeconds : 0;
    // With a negative delay nothing is queued: the handle stays pending for good, though the
    // request is in loads.
    if (after >= 0) pending_.push_back({h, key, engine::Runtime::Current().time() + after});
    // Weak because the callback is stored in this very state; a shared pointer would make the
    // state own itself and never be freed.
    std::weak_ptr<engine::OperationState<std::shared_ptr<engine::Asset>>> weak =
        std::static_pointer_cast<engine::OperationState<std::shared_ptr<engine::Asset>>>(h.base());
    h.state()->onRelease = [this, weak] {
      auto s = weak.lock();
      // A load that failed or was released in flight has no result and was never counted, so held
      // must not drop for it.
      if (!s || !s->result) return;
      if (auto* clip = dynamic_cast<engine::VideoClip*>(s->result.get())) {
        for (auto* p : engine::Runtime::Current().FindObjectsOfType<engine::VideoPlayer>(true))
          if (p->clip() == clip) ++freedWhileShown;
        --held;
      }
      // Dropped only after the players were compared with the clip, which needs its address.
      s->result.reset();
    };
    return h;
  }
  engine::OperationHandle<engine::Scene*> LoadSceneAsync(std::string key, engine::LoadSceneMode, bool, int) override {
    sceneLoads.push_back(key);
    if (sceneLoadFails) {
      auto h = engine::OperationHandle<engine::Scene*>::Create();
      // Posted rather than failed here, so the caller has its handle before the failure arrives.
      engine::Runtime::Current().Post([s = h.base()] {
        static_cast<engine::OperationState<engine::Scene*>*>(s.get())->Fail("the host did not answer");
      });
      return h;
    }
    // A frame later, as a load from the package cache would be.
    auto h = engine::OperationHandle<engine::Scene*>::Create();
    engine::Runtime::Current().Post([key, s = h.base()] {
      engine::SceneSource src;
      // The key serves as scene name and file, and goes into the JSON unescaped, so it must hold
      // no quotes or backslashes.
      src.name = key;
      src.file = key;
      src.text = R"({"scene": ")" + key + R"(", "objects": [{"name": "Catalog"}]})";
      // The handle given to the caller is not the runtime's own; this passes the outcome of the
      // real load on to it.
      engine::Runtime::Current().LoadScene(src).OnCompleted([s](const engine::OperationHandle<engine::Scene*>& r) {
        auto* state = static_cast<engine::OperationState<engine::Scene*>*>(s.get());
        r.Status() == engine::OperationStatus::Succeeded ? state->Succeed(r.Result()) : state->Fail(r.Error());
      });
    });
    return h;
  }

  // Nothing is scripted for the calls from here on: those that return a handle return one already
  // failed, so a caller that waits on it gets an error and does not hang.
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
    // Runtime time, not a delay: a request at 2.0 s with afterSeconds 0.5 is due at 2.5.
    double due;
  };
  void Complete() {
    double now = engine::Runtime::Current().time();
    // The list is taken out first, so a load requested while this loop runs goes into the emptied
    // pending_ for a later pass and does not grow the vector being walked.
    auto due = std::move(pending_);
    pending_.clear();
    for (auto& p : due) {
      // The tolerance absorbs rounding in summed frame times, which could otherwise put a load off
      // by one frame.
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
        // Counted before Succeed, so that a release made in answer to the completion finds the
        // clip already in the count.
        ++held;
        maxHeld = std::max(maxHeld, held);
        s->Succeed(std::make_shared<engine::VideoClip>(p.key + ".mp4", it->second.frames, 30));
      } else if (auto o = others.find(p.key); o != others.end()) {
        auto asset = std::move(o->second);  // the handle holds it from here on
        // Without the erase a second load of this key would succeed with a null asset; now it
        // fails as unknown.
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

// The object starts inactive, with alpha 0 and without playing on awake, so it stays unseen until
// scene code activates it, plays it and raises its alpha.
inline nlohmann::json VideoObject(const std::string& name, const std::string& key, const nlohmann::json& subs) {
  return {{"name", name},
          {"active", false},
          {"components",
           {{{"type", "VideoPlayer"}, {"fields", {{"playOnAwake", false}}}},
            {{"type", "Renderer"}, {"fields", {{"color", {1, 1, 1, 0}}}}},
            {{"type", "VideoLoadFromAddress"}, {"fields", {{"videoClipRef", key}, {"subLanguages", subs}}}}}}};
}

// The text of a content scene of these videos, whose clips (keys "clip0", "clip1"...) it adds to
// assets; captions by key "sub<n>_<en|es|zh>", a feedback video on /Feedback, quiz stand-ins or
// panels of their own by the video they follow (named "Quiz<n>" under /Canvas), and objects
// under /Answers (answer videos, say).
inline std::string ContentSceneText(const std::vector<Video>& videos, FakeClips& assets, double clipWaitSeconds,
                                    const std::map<int, nlohmann::json>& quizPanels = {},
                                    const nlohmann::json& answerObjects = nlohmann::json::array()) {
  using nlohmann::json;
  json items = json::array(), videoObjects = json::array(), quizzes = json::array();
  // The index ties the names together: video 1 is /Videos/V1 with clip1, sub1_en and, if it has a
  // quiz, /Canvas/Quiz1.
  for (size_t i = 0; i < videos.size(); ++i) {
    std::string key = "clip" + std::to_string(i);
    // A clip the test scripted beforehand is kept, with its delay or failure, and the video's
    // frames are then ignored; otherwise the new entry takes the default delay.
    if (!assets.clips.count(key)) assets.clips[key] = {videos[i].frames};
    json item = {{"videoPlayer", {{"ref", "/Videos/V" + std::to_string(i)}}},
                 {"endVideo", videos[i].endVideo},
                 {"hasTransition", videos[i].hasTransition}};
    if (videos[i].quiz) {
      item["nextQuiz"] = {{"ref", "/Canvas/Quiz" + std::to_string(i)}};
      if (auto own = quizPanels.find(static_cast<int>(i)); own != quizPanels.end()) {
        quizzes.push_back(own->second);
        // Overrides any name the panel came with, because nextQuiz refers to it by this path.
        quizzes.back()["name"] = "Quiz" + std::to_string(i);
      } else {
        quizzes.push_back({{"name", "Quiz" + std::to_string(i)},
                           {"active", false},
                           {"components",
                            {{{"type", "QuizStandIn"},
                              {"fields", {{"videonum", videos[i].quizResumesAt}, {"fbvp", {{"ref", "/Feedback"}}}}}}}}});
      }
    }
    items.push_back(item);
    json subs = json::array();
    for (const char* lang : {"en", "es", "zh"}) {
      // The scene only names the caption assets; ContentFixture::Open adds them to the runtime
      // before loading it.
      std::string sub = "sub" + std::to_string(i) + "_" + lang;
      subs.push_back({{"asset", sub}});
    }
    videoObjects.push_back(VideoObject("V" + std::to_string(i), key, subs));
  }
  // emplace leaves a feedback clip the test has already scripted as it is.
  assets.clips.emplace("feedback", FakeClips::Clip{90});
  json feedback = VideoObject("Feedback", "feedback", json::array());
  // The names here are the paths that the Logic fields below refer to, so a rename has to be made
  // in both places.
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
  // Main_content, VideoManager and SubtitleNewScript share the Logic object, which is why
  // references between them all read /Logic. The scene opens with BlackSphere active and opaque,
  // while RedSphere is inactive with alpha 0.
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
  return scene.dump();
}

}  // namespace playback_test
