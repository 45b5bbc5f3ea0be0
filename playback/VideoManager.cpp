/*
 * Runs the videos of a content as nested coroutines: Segment settles the start and end numbers,
 * TransitionSequence walks from one to the other, and changeVideoSphere swaps one video for the
 * next once WaitForClip has its clip ready. These routines return no value, so success travels
 * back through sequenceOk_, changeOk_ or an ok pointer, each cleared beforehand and set at the
 * end; a stopped routine therefore reads as a failure. Those flags and currentVideo are single
 * members, so two segments at once would overwrite each other's results. PlaneVideo is a separate
 * path for feedback and answer videos that shares WaitForClip and the caption pair.
 */
#include "playback/VideoManager.h"

#include "languages/LangHelper.h"
#include "launch/CustomDebug.h"
#include "platform/local_store.h"
#include "platform/tween.h"
#include "platform/widgets.h"
#include "playback/Main_content.h"
#include "playback/VideoLoadFromAddress.h"
#include "store/LocalDBManager.h"

VideoManager* VideoManager::_instance = nullptr;

namespace {
// Raised around AddComponent in Instance(), so that an Awake run inside it returns at once and
// leaves _instance and bare_ to Instance().
bool creatingBare = false;

engine::Text* TextOf(engine::GameObject* go) { return go ? go->GetComponent<engine::Text>() : nullptr; }
void FadeMaterial(engine::GameObject* go, float to, float seconds) {
  if (go) engine::Tweens::MaterialAlpha(*go, to, seconds);
}
}  // namespace

// Clears the static pointer as OnDestroy does, because Instance() and Awake call destroyed() on it
// and must not reach a freed object.
VideoManager::~VideoManager() {
  if (_instance == this) _instance = nullptr;
}

// Looks in three places: the remembered sequencer unless it is destroyed, then one found in the
// runtime, then a new bare one. The last case creates a scene too if none is active, so the result
// is not null.
VideoManager* VideoManager::Instance() {
  if (_instance && !_instance->destroyed()) return _instance;
  _instance = nullptr;
  auto& rt = engine::Runtime::Current();
  for (auto* vm : rt.FindObjectsOfType<VideoManager>(true))
    if (!vm->destroyed()) return _instance = vm;
  engine::Scene* scene = rt.activeScene();
  if (!scene) scene = &rt.CreateScene("VideoManager");
  creatingBare = true;
  auto& vm = scene->CreateRoot("VideoManager").AddComponent<VideoManager>();
  creatingBare = false;
  vm.bare_ = true;
  _instance = &vm;
  return _instance;
}

// The first sequencer of a scene wins: a second one logs an error and leaves _instance alone. Only
// a bare one gives way, and its whole object is destroyed, so pointers to it must not be kept
// across a scene load.
void VideoManager::Awake() {
  if (creatingBare) return;
  if (_instance && _instance != this && !_instance->destroyed()) {
    if (!_instance->bare_) {
      engine::Debug::LogError(gameObject().path() + ": a second VideoManager in the open scenes is not used");
      return;
    }
    // The scene's own sequencer takes over from one that a loader made before it.
    engine::Destroy(_instance->gameObject());
  }
  _instance = this;
}

void VideoManager::OnDestroy() {
  if (_instance == this) _instance = nullptr;
}

void VideoManager::Start() {
  isOnsub_title = getSubtitleState();
  subtitleNumber = LangHelper::GetSavedLanguageNumber();
  if (main_Content) {
    blacsphere = main_Content->blacSphere;
    redsphere = main_Content->redSphere;
  }
  CustomDebug::Debug(std::string(isOnsub_title ? "True" : "False") + "===================>" +
                     std::to_string(subtitleNumber));
}

// A missing key counts as captions off, and so does a stored value other than 1. Start reads this
// once into isOnsub_title, so a later change in the store does not reach a running sequencer by
// itself.
bool VideoManager::getSubtitleState() const {
  auto& store = engine::LocalStore::Get();
  return store.HasKey("IS_SUBTITLE_ON") && store.GetInt("IS_SUBTITLE_ON") == 1;
}

// With five entries, 7 and -1 both become 1, while 0 stays 0 because it is in the list.
int VideoManager::CheckedVideo(int n) const {
  if (IsVideoInList(n)) return n;
  if (videoPlayers.empty()) return -1;
  return videoPlayers.size() > 1 ? 1 : 0;
}

engine::VideoPlayer* VideoManager::PlayerOf(int n) const {
  return IsVideoInList(n) ? videoPlayers[n].videoPlayer : nullptr;
}

VideoLoadFromAddress* VideoManager::LoaderOf(int n) const {
  auto* p = PlayerOf(n);
  return p ? p->GetComponent<VideoLoadFromAddress>() : nullptr;
}

// Shows and empties the caption line before looking for a file, so text of an earlier video does
// not linger. subtitleNumber indexes the loader's subLanguages, hence the range check. The routine
// is kept in videoSubsTest, which CaptionStop needs to end it.
void VideoManager::CaptionStart(engine::VideoPlayer* p) {
  if (!isOnsub_title || !p) return;
  if (whiteSub) {
    whiteSub->SetActive(true);
    if (auto* t = TextOf(whiteSub)) t->SetText("");
  }
  auto* loader = p->GetComponent<VideoLoadFromAddress>();
  engine::TextAsset* file = nullptr;
  if (loader && subtitleNumber >= 0 && subtitleNumber < static_cast<int>(loader->subLanguages.size()))
    file = loader->subLanguages[subtitleNumber];
  // No file for this language: the line stays empty.
  if (!file || !subtitleNewScript) return;
  videoSubsTest =
      StartCoroutine(subtitleNewScript->launchSubs(p, file, static_cast<float>(p->frameRate()), TextOf(whiteSub)));
}

void VideoManager::CaptionStop() {
  if (!isOnsub_title) return;
  StopCoroutine(videoSubsTest);
  if (auto* t = TextOf(whiteSub)) t->SetText("");
  if (whiteSub) whiteSub->SetActive(false);
}

// The parameters are taken by value, so they live in the coroutine frame and outlast the caller.
// Destroying that frame runs Held's destructor, which is what stops the work when the starter's
// routine is cut short.
engine::Routine VideoManager::OnSequencer(engine::Ref<VideoManager> vm, engine::Routine work) {
  if (!vm) co_return;
  Held held(vm, vm->StartCoroutine(std::move(work)));
  co_await held.work;
}

// Falls back to the controller's sphere because the cached one is set in Start and is still empty
// before that.
engine::GameObject* VideoManager::BlackSphere() const {
  if (blacsphere) return blacsphere;
  return main_Content ? main_Content->blacSphere : nullptr;
}

engine::GameObject* VideoManager::RedSphere() const {
  if (redsphere) return redsphere;
  return main_Content ? main_Content->redSphere : nullptr;
}

engine::Routine VideoManager::StartEvent(int fromVideo) { return OnSequencer(this, Segment(fromVideo)); }

engine::Routine VideoManager::Segment(int fromVideo) {
  // Counts this segment in segmentRunning() until the coroutine frame is destroyed, which also
  // covers a stopped routine.
  Busy busy(this);
  if (videoSubsTest) {
    StopCoroutine(videoSubsTest);
    if (auto* t = TextOf(whiteSub)) t->SetText("");
  }
  int from = CheckedVideo(fromVideo);
  if (from < 0) {
    engine::Debug::LogError(gameObject().path() + ": the content has no videos");
    Content_End();
    co_return;
  }
  int toVideo = videoPlayers[from].endVideo;
  if (!IsVideoInList(toVideo)) {
    engine::Debug::LogError(gameObject().path() + ": videoPlayers[" + std::to_string(from) + "].endVideo " +
                            std::to_string(toVideo) + " is outside the list; the segment ends at the last video");
    // With eight videos and an endVideo of 12, the segment ends at 7.
    toVideo = static_cast<int>(videoPlayers.size()) - 1;
  }
  // Cleared before the sequence starts, so the check after the wait cannot see the success of an
  // earlier segment.
  sequenceOk_ = false;
  segmentStart_ = engine::Time::time();
  auto h = StartCoroutine(TransitionSequence(from, toVideo));
  co_await h;
  if (!sequenceOk_) co_return;  // stopped, or a clip could not be had
  engine::GameObject* quiz = videoPlayers[toVideo].nextQuiz;
  if (!quiz) {
    Content_End();
  } else {
    // Remembered so that SegmentFailed can show this quiz again if the video it branches to cannot
    // be played.
    lastQuiz_ = quiz;
    quiz->SetActive(true);
  }
}

// For 2 to 4 it plays 2, 3 and 4, then at k = 5 waits a frame and reports success. Each change
// starts from currentVideo, which changeVideoSphere moves forward, so the first one also replaces
// whatever video was current before the segment.
engine::Routine VideoManager::TransitionSequence(int fromVideo, int toVideo) {
  for (int k = fromVideo;; ++k) {
    if (k > toVideo) {
      co_await engine::WaitNextFrame{};
      sequenceOk_ = true;
      co_return;
    }
    changeOk_ = false;
    auto change = StartCoroutine(changeVideoSphere(currentVideo, k));
    co_await change;
    if (!changeOk_) co_return;
    engine::Ref<engine::VideoPlayer> p = PlayerOf(k);
    CaptionStart(p);
    // Also asks for the video after the segment's last one. If a quiz then branches elsewhere,
    // changeVideoSphere drops that clip through preparedNext_.
    PrepareNextVideo(k + 1);
    if (restartBtn) restartBtn->SetActive(true);
    if (tipBtn) tipBtn->SetActive(true);
    // Signed: a clip at or under the margin ends at once instead of never.
    const int64_t end = static_cast<int64_t>(static_cast<int32_t>(p->frameCount())) - frameBeforeEnd;
    while (p && p->frame() < end) co_await engine::WaitSeconds(0.2);
    if (!p) co_return;
    p->Pause();
    // Tells an ended video from one the user paused: playPauseVideo will not resume it, and
    // SegmentFailed may go back to the quiz.
    isVideoEnded = true;
    if (restartBtn) restartBtn->SetActive(false);
    if (tipBtn) tipBtn->SetActive(false);
    CaptionStop();
  }
}

// ok points into the frame of the awaiting routine, so this must be awaited there and not left
// running on its own. A player without a loader works too, provided its clip gets set some other
// way.
engine::Routine VideoManager::WaitForClip(engine::GameObject* go, bool* ok) {
  *ok = false;
  engine::Ref<engine::VideoPlayer> player = go ? go->GetComponent<engine::VideoPlayer>() : nullptr;
  engine::Ref<VideoLoadFromAddress> loader = go ? go->GetComponent<VideoLoadFromAddress>() : nullptr;
  if (!player) co_return;
  // A video that a quiz branches to may never have been requested.
  if (loader) loader->LoadVideoClip();
  // One deadline covers both loops: with 60 seconds, a clip that takes 50 to load leaves 10 for
  // preparation. A failed load ends the wait early.
  const double giveUp = engine::Time::time() + clipWaitSeconds;
  while (player && !player->clip()) {
    if (loader && loader->loadFailed() && !loader->isLoading()) co_return;
    if (engine::Time::time() >= giveUp) co_return;
    co_await engine::WaitSeconds(0.2);
  }
  if (!player) co_return;
  player->Prepare();
  while (player && !player->isPrepared()) {
    if (engine::Time::time() >= giveUp || !player->clip()) co_return;
    co_await engine::WaitSeconds(0.2);
  }
  *ok = player.get() != nullptr;
}

// The players are held as Refs and tested again after the waits, since objects can go meanwhile.
// When prev and next are the same video, as in a restart, nothing is faded out, stopped or
// unloaded. A prev_video outside the list gives no old player, and the steps for it are skipped.
engine::Routine VideoManager::changeVideoSphere(int prev_video, int next_video) {
  engine::Ref<engine::VideoPlayer> oldP = PlayerOf(prev_video);
  engine::Ref<engine::VideoPlayer> newP = PlayerOf(next_video);
  if (!newP) co_return;
  const bool same = prev_video == next_video;
  const bool black = !same && videoPlayers[next_video].hasTransition;
  engine::Ref<engine::GameObject> blackSphere = BlackSphere();
  if (black) {
    if (blackSphere) blackSphere->SetActive(true);
    FadeMaterial(blackSphere, 1, 1);
    if (oldP) FadeMaterial(&oldP->gameObject(), 0, 1);
    co_await engine::WaitSeconds(1);
  }
  if (!newP) co_return;
  // Shown before the clip is requested, because the loader's routine runs on this object and ends
  // if the object is hidden.
  newP->gameObject().SetActive(true);
  bool ok = false;
  co_await WaitForClip(&newP->gameObject(), &ok);
  if (!ok) {
    // A quiz hides itself shortly after it handed over: restore it only after that.
    double due = segmentStart_ + 1.0;
    if (engine::Time::time() < due) co_await engine::WaitSeconds(due - engine::Time::time());
    SegmentFailed(next_video);
    // Only the black transition has faded the old video by now, so only it needs undoing; a
    // cross-fade starts after the clip is ready.
    if (black) {
      FadeMaterial(blackSphere, 0, 0.5f);
      if (oldP) FadeMaterial(&oldP->gameObject(), 1, 0.5f);
    }
    if (!same && newP) newP->gameObject().SetActive(false);
    co_return;
  }
  if (!newP) co_return;
  if (main_Content) main_Content->HideLoadFailure();
  newP->SetFrame(0);
  newP->Play();
  // Moved only once the new video plays, so a failed change leaves both the current number and the
  // saved progress at the old video.
  currentVideo = next_video;
  // A pause of an earlier video must not resume this one once it has ended.
  isPaused = false;
  isPlanePaused = false;
  engine::LocalStore::Get().SetInt("SAVED_VIDEO_NUMBER", currentVideo);
  LocalDBManager::Save_Progressed_Video_Num(currentVideo);
  if (same) {
    FadeMaterial(&newP->gameObject(), 1, 1);
  } else if (black) {
    FadeMaterial(blackSphere, 0, 1);
    FadeMaterial(&newP->gameObject(), 1, 1);
  } else {
    if (oldP) FadeMaterial(&oldP->gameObject(), 0, 0.5f);
    FadeMaterial(&newP->gameObject(), 1, 0.5f);
  }
  // Outlasts the 0.5 second cross-fade, so the old video is no longer visible when it is stopped,
  // unloaded and hidden.
  co_await engine::WaitSeconds(0.6);
  if (!same && oldP) {
    oldP->Stop();
    if (auto* l = LoaderOf(prev_video)) l->UnloadAsset();
    oldP->gameObject().SetActive(false);
  }
  // The clip requested one ahead is not needed when a quiz branched elsewhere.
  if (preparedNext_ >= 0 && preparedNext_ != next_video && preparedNext_ != prev_video) {
    if (auto* l = LoaderOf(preparedNext_)) l->UnloadAsset();
    if (auto* p = PlayerOf(preparedNext_)) p->gameObject().SetActive(false);
  }
  // If 5 ended with 6 loaded ahead and the quiz went to 9, 6 has just been unloaded and hidden. A
  // prepared video that is now playing keeps its clip, and the previous one was released further
  // up.
  preparedNext_ = -1;
  isVideoEnded = false;
  // Early returns leave this false, which makes TransitionSequence stop and Segment show neither
  // quiz nor ending.
  changeOk_ = true;
  co_await engine::WaitNextFrame{};
}

// isVideoEnded is still true here if the last video had played out, because changeVideoSphere
// clears it only after a successful change. An empty lastError means the wait ran out, hence the
// fallback text.
void VideoManager::SegmentFailed(int video) {
  auto* loader = LoaderOf(video);
  std::string why = loader && !loader->lastError().empty() ? loader->lastError() : "it did not arrive in time";
  engine::Debug::LogError(gameObject().path() + ": video " + std::to_string(video) + " cannot be played: " + why);
  // Back to where the user came from: the quiz that handed over, or the hidden menu (restart
  // tries again, leave goes back to the catalog).
  if (lastQuiz_ && isVideoEnded) {
    lastQuiz_->SetActive(true);
    if (main_Content) main_Content->ShowLoadFailure(why, Main_content::WayOut::Answer);
  } else if (main_Content) {
    main_Content->ShowLoadFailure(why);
  }
}

// A number outside the list is ignored, not mapped to the first video, so calling it with k + 1
// after the last entry is harmless. The object is activated first because the loader's routine
// needs it active.
void VideoManager::PrepareNextVideo(int videonum) {
  CustomDebug::Debug("NextVideoActivate" + std::to_string(videonum));
  if (!IsVideoInList(videonum) || !videoPlayers[videonum].videoPlayer) return;
  videoPlayers[videonum].videoPlayer->gameObject().SetActive(true);
  if (auto* l = LoaderOf(videonum)) l->LoadVideoClip();
  preparedNext_ = videonum;
}

// Ignores 0 as well as numbers outside the list, and leaves the object hidden whatever its state
// was.
void VideoManager::UnloadPreviousVideo(int videonum) {
  if (videonum <= 0 || !IsVideoInList(videonum) || !videoPlayers[videonum].videoPlayer) return;
  auto& go = videoPlayers[videonum].videoPlayer->gameObject();
  go.SetActive(true);
  if (auto* l = LoaderOf(videonum)) l->UnloadAsset();
  go.SetActive(false);
}

// Segment also comes here when the list is empty. The spheres, the controller and its End_UI are
// each optional.
void VideoManager::Content_End() {
  engine::GameObject* blackSphere = BlackSphere();
  engine::GameObject* red = RedSphere();
  FadeMaterial(blackSphere, 0, 0.5f);
  if (red) {
    red->SetActive(true);
    FadeMaterial(red, 0.7f, 0.5f);
  }
  if (main_Content && main_Content->End_UI) main_Content->End_UI->SetActive(true);
}

// The 360 video comes first. While a plane video follows a finished segment, the 360 video is
// already paused at its end, so the second branch pauses the plane video. The flag set here
// records that the pause was asked for, and playPauseVideo resumes only what carries it. The
// polling loops need no notice: the frame stands still below the end mark until playback resumes.
void VideoManager::pauseCurVideo() {
  engine::VideoPlayer* cur = PlayerOf(currentVideo);
  if (cur && !cur->isPaused()) {
    cur->Pause();
    isPaused = true;
  } else if (planeVideoPlayer && planeVideoPlayer->isPlaying()) {
    planeVideoPlayer->Pause();
    isPlanePaused = true;
  }
  if (main_Content && main_Content->loadingText && whiteSub) whiteSub->SetActive(false);
}

void VideoManager::playPauseVideo() {
  engine::VideoPlayer* cur = PlayerOf(currentVideo);
  if (cur && cur->isPaused() && isPaused && !isVideoEnded) {
    CustomDebug::Debug("Stopped video is " + std::to_string(currentVideo));
    cur->Play();
    isPaused = false;
  } else if (planeVideoPlayer && planeVideoPlayer->isPaused() && isPlanePaused) {
    planeVideoPlayer->Play();
    isPlanePaused = false;
  }
  if (whiteSub) whiteSub->SetActive(true);
}

engine::Routine VideoManager::PlayWithFeedbackCoroutine(engine::GameObject* video_go, int videonum) {
  return OnSequencer(this, FeedbackThenSegment(video_go, videonum));
}

// The segment is started, not awaited, so it is a routine of its own on the sequencer. Once the
// feedback is over, the quiz that started it can hide itself without stopping the segment.
engine::Routine VideoManager::FeedbackThenSegment(engine::Ref<engine::GameObject> video_go, int videonum) {
  Busy busy(this);
  co_await PlaneVideo(video_go, false);
  StartCoroutine(Segment(videonum));
}

engine::Routine VideoManager::VAcoroutine(engine::GameObject* video_go, engine::Component* quizBase) {
  return OnSequencer(this, AnswerVideo(video_go, quizBase));
}

// Takes no Busy, so segmentRunning() does not report an answer video. vEnd is called even when the
// video could not be loaded, since PlaneVideo then returns normally and the quiz must not get
// stuck.
engine::Routine VideoManager::AnswerVideo(engine::Ref<engine::GameObject> video_go,
                                          engine::Ref<engine::Component> quiz) {
  co_await PlaneVideo(video_go, true);
  // The quiz panel may go while its answer video plays.
  if (quiz && !quiz->destroyed()) engine::CallByName(*quiz, "vEnd");
}

// Success and failure share the ending: unload, fade out, hide. Early returns happen only when the
// object or its player has gone.
engine::Routine VideoManager::PlaneVideo(engine::Ref<engine::GameObject> video_go, bool answer) {
  co_await engine::WaitSeconds(0.5);
  if (!video_go) co_return;
  if (redRoundBg) redRoundBg->SetActive(true);
  video_go->SetActive(true);
  engine::Ref<VideoLoadFromAddress> loader = video_go->GetComponent<VideoLoadFromAddress>();
  if (loader) loader->LoadVideoClip();
  if (answer && planeVideoPlayer && planeVideoPlayer->clip()) planeVideoPlayer->Stop();
  // Its own player: a plane video started meanwhile takes planeVideoPlayer over.
  engine::Ref<engine::VideoPlayer> p = video_go->GetComponent<engine::VideoPlayer>();
  planeVideoPlayer = p;
  bool ok = false;
  co_await WaitForClip(video_go, &ok);
  if (!video_go) co_return;
  if (ok && p) {
    if (main_Content) main_Content->HideLoadFailure();
    p->SetFrame(0);
    p->Play();
    FadeMaterial(video_go, 1, 0.5f);
    CaptionStart(p);
    // The margin is 10 frames here, so a clip of 300 frames ends at 290. One of 8 frames gives -2
    // and ends at once.
    const int64_t end = static_cast<int64_t>(static_cast<int32_t>(p->frameCount())) - frameBeforeEnd / 3;
    while (p && p->frame() < end) co_await engine::WaitSeconds(0.2);
    if (!p) co_return;
    p->Pause();
    CaptionStop();
    p->Stop();
  } else {
    // Without its video the quiz goes on as if it had been watched, and the person is told.
    std::string why = loader && !loader->lastError().empty() ? loader->lastError() : "it did not arrive in time";
    engine::Debug::LogError(video_go->path() + ": the plane video cannot be played: " + why);
    if (main_Content) main_Content->ShowLoadFailure(why, Main_content::WayOut::GoOn);
  }
  // Runs after a failure too: if the wait ran out with the load still in flight, this cancels it.
  if (loader) loader->UnloadAsset();
  FadeMaterial(video_go, 0, 0.5f);
  // Matches the length of the fade, so the object is hidden only when it has faded out.
  co_await engine::WaitSeconds(0.5);
  if (redRoundBg) redRoundBg->SetActive(false);
  if (video_go) video_go->SetActive(false);
}

// The scene sets these fields by the quoted names, so a name changed here must change in the
// scenes as well. Playback state such as isPaused is not bound and starts from its defaults.
void VideoManager::Bind(engine::ClassBuilder<VideoManager>& c) {
  c.Field("restartBtn", &VideoManager::restartBtn)
      .Field("tipBtn", &VideoManager::tipBtn)
      .Field("redRoundBg", &VideoManager::redRoundBg)
      .Field("videoPlayers", &VideoManager::videoPlayers)
      .Field("subtitleNewScript", &VideoManager::subtitleNewScript)
      .Field("whiteSub", &VideoManager::whiteSub)
      .Field("currentVideo", &VideoManager::currentVideo)
      .Field("main_Content", &VideoManager::main_Content)
      .Field("clipWaitSeconds", &VideoManager::clipWaitSeconds);
  c.Operation("PrepareNextVideo", &VideoManager::PrepareNextVideo)
      .Operation("UnloadPreviousVideo", &VideoManager::UnloadPreviousVideo)
      .Operation("Content_End", &VideoManager::Content_End)
      .Operation("pauseCurVideo", &VideoManager::pauseCurVideo)
      .Operation("playPauseVideo", &VideoManager::playPauseVideo);
}
ENGINE_REGISTER_COMPONENT(VideoManager, "VideoManager")
