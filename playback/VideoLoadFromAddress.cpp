#include "playback/VideoLoadFromAddress.h"

#include <cstdio>

#include "launch/CustomDebug.h"
#include "platform/tween.h"
#include "platform/widgets.h"
#include "playback/Main_content.h"
#include "playback/VideoManager.h"

namespace {

// A 32-bit float as its default decimal text: up to seven significant digits, no trailing zeros.
std::string FloatText(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return buf;
}

}  // namespace

void VideoLoadFromAddress::Awake() {
  videoPlayer = GetComponent<engine::VideoPlayer>();
  maincontent = VideoManager::Instance()->main_Content;
  CustomDebug::Debug(maincontent ? maincontent->gameObject().name() : "");
}

Main_content* VideoLoadFromAddress::Controller() {
  // A loader created before the scene's sequencer saw a bare one: ask again.
  if (!maincontent) maincontent = VideoManager::Instance()->main_Content;
  return maincontent;
}

void VideoLoadFromAddress::Update() {
  float now = static_cast<float>(engine::Time::time());
  if (!(ti < now - deltaTi)) return;
  ti = now;
  Main_content* mc = isLoadingFirstVideo ? Controller() : nullptr;
  if (mc && mc->loadingText)
    mc->loadingText->SetText("Loading " + FloatText(asyncOperationHandle.PercentComplete() * 100) + "%");
}

void VideoLoadFromAddress::LoadVideoClip() {
  if (flag || routine_.IsRunning()) return;
  routine_ = StartCoroutine(LoadRoutine());
}

engine::Routine VideoLoadFromAddress::LoadRoutine() {
  if (isFirstVideo) {
    if (Main_content* mc = Controller()) {
      CustomDebug::Debug(mc->blacSphere ? mc->blacSphere->name() : "");
      if (mc->blacSphere) {
        mc->blacSphere->SetActive(true);
        engine::Tweens::MaterialAlpha(*mc->blacSphere, 1, 0);
      }
      if (mc->loadingUIS) mc->loadingUIS->SetActive(true);
    }
    isLoadingFirstVideo = true;
  }
  if (flag || !videoPlayer) co_return;
  // A load whose routine ended with its object hidden is still in flight: wait for that one.
  if (!loading_) {
    asyncOperationHandle = engine::AssetDelivery::LoadAssetAsync<engine::VideoClip>(videoClipRef.key);
    loading_ = true;
    failed_ = false;
    TraceClip("load");
  }
  auto h = asyncOperationHandle;
  co_await h;
  Finish(h);
}

void VideoLoadFromAddress::Finish(const engine::OperationHandle<std::shared_ptr<engine::Asset>>& h) {
  loading_ = false;
  if (h.Status() == engine::OperationStatus::Succeeded && !videoPlayer) {
    // Its player went while it loaded: nothing is left to show it.
    asyncOperationHandle.Release();
    isLoadingFirstVideo = false;
    TraceClip("released");
    return;
  }
  if (h.Status() == engine::OperationStatus::Succeeded) {
    videoPlayer->SetClip(dynamic_cast<engine::VideoClip*>(h.Result().get()));
    if (has360Audio) {
      videoPlayer->audioOutputMode = engine::VideoAudioOutputMode::AudioSource;
      videoPlayer->SetTargetAudioSource(0, audioSource);
    }
    if (isFirstVideo) {
      isLoadingFirstVideo = false;
      if (Main_content* mc = Controller()) {
        if (mc->blacSphere) engine::Tweens::MaterialAlpha(*mc->blacSphere, 0, 1);
        if (mc->loadingUIS) mc->loadingUIS->SetActive(false);
      }
    }
    flag = true;
    TraceClip("loaded");
    return;
  }
  // Released at once, so that a later request loads again instead of holding a failure.
  failed_ = true;
  lastError_ = h.Error().empty() ? "the load did not succeed" : h.Error();
  engine::Debug::LogError(gameObject().path() + ": the clip \"" + videoClipRef.key +
                          "\" could not be loaded: " + lastError_);
  asyncOperationHandle.Release();
  isLoadingFirstVideo = false;
  TraceClip("failed");
}

void VideoLoadFromAddress::UnloadAsset() {
  if (loading_) {
    // A load still in flight is given up, so that no clip arrives on an emptied object.
    StopCoroutine(routine_);
    loading_ = false;
    asyncOperationHandle.Release();
    TraceClip("cancelled");
    return;
  }
  if (!flag) return;
  // The player lets go of the clip before the handle frees it.
  if (videoPlayer) videoPlayer->SetClip(nullptr);
  asyncOperationHandle.Release();
  flag = false;
  TraceClip("released");
}

void VideoLoadFromAddress::OnDestroy() {
  if (videoPlayer && !videoPlayer->destroyed()) videoPlayer->SetClip(nullptr);
  asyncOperationHandle.Release();
}

void VideoLoadFromAddress::TraceClip(const char* state) {
  auto& rt = engine::Runtime::Current();
  if (rt.tracing()) rt.Trace("clip", {{"path", gameObject().path()}, {"key", videoClipRef.key}, {"state", state}});
}

void VideoLoadFromAddress::Bind(engine::ClassBuilder<VideoLoadFromAddress>& c) {
  c.Field("subLanguages", &VideoLoadFromAddress::subLanguages)
      .Field("isFirstVideo", &VideoLoadFromAddress::isFirstVideo)
      .Field("videoClipRef", &VideoLoadFromAddress::videoClipRef)
      .Field("has360Audio", &VideoLoadFromAddress::has360Audio)
      .Field("audioSource", &VideoLoadFromAddress::audioSource);
  c.Operation("LoadVideoClip", &VideoLoadFromAddress::LoadVideoClip)
      .Operation("UnloadAsset", &VideoLoadFromAddress::UnloadAsset);
}
ENGINE_REGISTER_COMPONENT(VideoLoadFromAddress, "VideoLoadFromAddress")
