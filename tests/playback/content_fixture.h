#pragma once
// A content scene built from a list of videos, on the scripted asset delivery of fake_clips.h.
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
#include "tests/playback/fake_clips.h"

namespace playback_test {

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
    for (size_t i = 0; i < videos.size(); ++i)
      for (const char* lang : {"en", "es", "zh"}) captions.try_emplace("sub" + std::to_string(i) + "_" + lang);
    for (auto& [k, text] : captions) rt.AddAsset(k, std::make_shared<engine::TextAsset>(text));
    engine::SceneSource src;
    src.name = "Content";
    src.file = "Content.scene.json";
    src.text = ContentSceneText(videos, *assets, clipWaitSeconds, quizPanels, answerObjects);
    auto h = rt.LoadScene(src);
    rt.Step();
    ASSERT_EQ(h.Status(), engine::OperationStatus::Succeeded) << h.Error();
    rt.Step();  // the scene's first frame
    mc = rt.FindObjectOfType<Main_content>(true);
    vm = rt.FindObjectOfType<VideoManager>(true);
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
