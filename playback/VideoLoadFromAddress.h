#pragma once
// On every video object: loads its clip from the content's packages on request, hands it to the
// object's player, and releases it again. While the content's first video loads, the loading
// panel counts the percentage. Carries the video's caption files, one per language number.
#include <memory>
#include <string>
#include <vector>

#include "platform/asset_delivery.h"
#include "platform/engine.h"
#include "platform/media.h"

class Main_content;

class VideoLoadFromAddress : public engine::Component {
 public:
  std::vector<engine::TextAsset*> subLanguages;
  bool isFirstVideo = false;
  bool isLoadingFirstVideo = false;
  engine::AssetReference videoClipRef;
  engine::OperationHandle<std::shared_ptr<engine::Asset>> asyncOperationHandle;
  engine::Ref<engine::VideoPlayer> videoPlayer;
  bool has360Audio = false;
  engine::AudioSource* audioSource = nullptr;
  // A clip is held.
  bool flag = false;
  engine::Ref<Main_content> maincontent;
  float ti = 0;
  float deltaTi = 0.2f;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  void LoadVideoClip();
  void UnloadAsset();

  // A load has been asked for and has not ended.
  bool isLoading() const { return loading_; }
  // The last load failed (its handle is released, so a later request loads again).
  bool loadFailed() const { return failed_; }
  const std::string& lastError() const { return lastError_; }

  static void Bind(engine::ClassBuilder<VideoLoadFromAddress>& c);

 private:
  engine::Routine LoadRoutine();
  void Finish(const engine::OperationHandle<std::shared_ptr<engine::Asset>>& h);
  void TraceClip(const char* state);
  Main_content* Controller();

  engine::RoutineHandle routine_;
  bool loading_ = false;
  bool failed_ = false;
  std::string lastError_;
};
