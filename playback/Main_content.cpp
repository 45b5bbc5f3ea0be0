/*
 * Runs a content scene from its first video to the way out. ProcessBeforeContent picks a video
 * number, which travels through the sequencer's currentVideo into Start_content, either at once or
 * by way of the continue menu. The methods that start a segment first check segmentRunning; a
 * restart instead stops the running coroutines and begins the segment again. Failure messages and
 * the loading text share one panel, so failureShown_ and shownWay_ keep track of whose words it
 * holds.
 */
#include "playback/Main_content.h"

#include "delivery/DeliveryFailure.h"
#include "launch/CustomDebug.h"
#include "platform/local_store.h"
#include "platform/tween.h"
#include "playback/VideoLoadFromAddress.h"
#include "playback/VideoManager.h"

namespace {
// An unset object is skipped, so callers can pass optional scene objects unchecked.
void FadeMaterial(engine::GameObject* go, float to, float seconds) {
  if (go) engine::Tweens::MaterialAlpha(*go, to, seconds);
}

constexpr float kSkippedSeconds = 4;  // long enough to read that a video was skipped
}  // namespace

void Main_content::Start() {
  videoManager = VideoManager::Instance();
  ProcessBeforeContent();
}

VideoManager& Main_content::Sequencer() {
  if (!videoManager || videoManager->destroyed()) videoManager = VideoManager::Instance();
  return *videoManager;
}

void Main_content::ProcessBeforeContent() {
  auto& vm = Sequencer();
  int savednum = getSavedVideo();
  // The saved number is one key for every content: one outside this content's list starts at
  // its first video, without the menu.
  bool inList = vm.IsVideoInList(savednum);
  if (!inList) {
    CustomDebug::Debug("Saved video " + std::to_string(savednum) + " is not a video of this content");
    savednum = vm.CheckedVideo(savednum);
  }
  // Still negative after the check: there is no video to start.
  if (savednum < 0) {
    engine::Debug::LogError(gameObject().path() + ": the content has no videos");
    ShowLoadFailure();
    return;
  }
  // Set before the menu opens, because the continue button passes no number and Start_content
  // begins at whatever is here.
  vm.currentVideo = savednum;
  if (inList && showableContinueMenu(savednum)) {
    if (ContinueUI) ContinueUI->SetActive(true);
    return;
  }
  Start_content();
}

int Main_content::getSavedVideo() const {
  auto& store = engine::LocalStore::Get();
  // With nothing saved this gives 1, which is below the continue menu's threshold of 2, so a first
  // visit starts at once.
  return store.HasKey("SAVED_VIDEO_NUMBER") ? store.GetInt("SAVED_VIDEO_NUMBER") : 1;
}

bool Main_content::showableContinueMenu(int savednum) const {
  if (savednum < 2) return false;
  // A saved 5, for example, offers the menu unless CV_DIRECTO_CONTENT is 1.
  return engine::LocalStore::Get().GetInt("CV_DIRECTO_CONTENT") != 1;
}

void Main_content::Start_content() {
  auto& vm = Sequencer();
  // A second tap of continue while the first segment starts starts nothing.
  if (vm.segmentRunning()) return;
  int n = vm.CheckedVideo(vm.currentVideo);
  if (n < 0) return;
  vm.currentVideo = n;
  if (auto* p = vm.videoPlayers[n].videoPlayer) {
    p->gameObject().SetActive(true);
    if (auto* l = p->GetComponent<VideoLoadFromAddress>()) {
      // Set before the load starts, so the loader can already read it.
      l->isFirstVideo = true;
      l->LoadVideoClip();
    }
  }
  (void)StartCoroutine(vm.StartEvent(n));
}

void Main_content::YESContinue_Btn_click() { Start_content(); }

void Main_content::NOContinueBtn_Click() {
  auto& vm = Sequencer();
  // Needed although Start_content checks too: a late tap would otherwise set currentVideo to 1
  // under a running segment.
  if (vm.segmentRunning()) return;
  vm.currentVideo = 1;
  Start_content();
}

void Main_content::ShowHiddenMenu() {
  if (hiddenMenu) hiddenMenu->SetActive(true);
}

void Main_content::HideHiddenMenuWithoutAlpha() {
  if (hiddenMenu) hiddenMenu->SetActive(false);
}

void Main_content::HideHiddenMenu() {
  if (blacSphere) {
    blacSphere->SetActive(true);
    FadeMaterial(blacSphere, 1, 0.5f);
  }
  if (hiddenMenu) hiddenMenu->SetActive(false);
}

void Main_content::ToMainSceneBtn_click() {
  // The flag stays set until a failed load clears it, so repeated taps start one departure.
  if (leaving_) return;
  leaving_ = true;
  HideHiddenMenu();
  // Its sound must not go on under the black.
  Sequencer().pauseCurVideo();
  // The delay equals the 0.5 s fade in HideHiddenMenu, so loading begins once the picture is
  // black.
  Invoke("LoadMainScene", 0.5f);
}

void Main_content::LoadMainScene() {
  failureShown_ = false;  // the panel says "Loading..." now
  // Repeated here because this method is also bound as an operation of its own and may run without
  // the leave button's fade.
  FadeMaterial(blacSphere, 1, 0.5f);
  if (loadingUIS) loadingUIS->SetActive(true);
  if (loadingText) loadingText->SetText("Loading...");
  auto h = engine::AssetDelivery::LoadSceneAsync(nextsceneRef, engine::LoadSceneMode::Single, true, 100);
  // Dropped with this controller: the content scene goes when the load succeeds.
  h.OnCompleted(*this, [this](const engine::OperationHandle<engine::Scene*>& done) { SceneLoadComplete(done); });
}

void Main_content::SceneLoadComplete(const engine::OperationHandle<engine::Scene*>& h) {
  if (h.Status() == engine::OperationStatus::Succeeded) {
    handle = h;
    return;
  }
  // Back to the content with the menu, rather than black for ever.
  engine::Debug::LogError(gameObject().path() + ": the scene \"" + nextsceneRef.key +
                          "\" could not be loaded: " + h.Error());
  // Without this the leave button would ignore each later tap.
  leaving_ = false;
  FadeMaterial(blacSphere, 0, 0.5f);
  ShowLoadFailure(h.Error(), WayOut::Leave);
}

void Main_content::PauseCurrentVideo() { Sequencer().pauseCurVideo(); }

void Main_content::PauseVideoWithAlpha() {
  Sequencer().pauseCurVideo();
  FadeMaterial(blacSphere, 0.3f, 0);
}

void Main_content::ResumeCurrentVideo() {
  HideLoadFailure(true);
  FadeMaterial(blacSphere, 0, 0.2f);
  Sequencer().playPauseVideo();
}

void Main_content::RestartThisVideo() {
  auto& vm = Sequencer();
  if (vm.isVideoEnded) return;
  isRestartingVideo = true;
  vm.pauseCurVideo();
  if (vm.subtitleNewScript) vm.subtitleNewScript->StopAllCoroutines();
  vm.StopAllCoroutines();
  // This comes before the new routine starts, or that would be stopped as well. It also ends a
  // restart still under way, so quick repeats do not start the segment twice.
  StopAllCoroutines();
  (void)StartCoroutine(RestartRoutine());
}

// The picture is black after 1 s, when the segment starts and the fade back begins;
// isRestartingVideo stays set for 5 s more, about 6 s in all.
engine::Routine Main_content::RestartRoutine() {
  if (blacSphere) blacSphere->SetActive(true);
  FadeMaterial(blacSphere, 1, 1);
  co_await engine::WaitSeconds(1);
  FadeMaterial(blacSphere, 0, 1);
  // Fetched after the wait, since the manager may have been replaced during it.
  auto& vm = Sequencer();
  (void)StartCoroutine(vm.StartEvent(vm.currentVideo));
  co_await engine::WaitSeconds(5);
  isRestartingVideo = false;
}

void Main_content::PlayFromQ(int videonum) {
  auto& vm = Sequencer();
  if (vm.segmentRunning()) return;
  (void)StartCoroutine(vm.StartEvent(videonum));
}

void Main_content::PlayWithFeedback(engine::GameObject* fbvp, int videonum) {
  auto& vm = Sequencer();
  if (vm.segmentRunning()) return;
  (void)StartCoroutine(vm.PlayWithFeedbackCoroutine(fbvp, videonum));
}

void Main_content::ShowLoadFailure(std::string_view error, WayOut way) {
  // Rows stand in the order of WayOut and columns in the order of deviceLang: 0 English, 1
  // Spanish, 2 Chinese. WayOut::Leave with language 1 therefore takes row 2, column 1. A new
  // WayOut value needs its row at the matching place.
  static const char* const kWayOut[][3] = {
      {"Open the menu to try this video again or go back to the catalog.",
       "Abre el men\u00fa para volver a intentar este v\u00eddeo o volver al cat\u00e1logo.",
       "\u6253\u5f00\u83dc\u5355\uff0c\u91cd\u8bd5\u6b64\u89c6\u9891\u6216\u8fd4\u56de\u76ee\u5f55\u3002"},
      {"Answer again to try the next video again, or open the menu to go back to the catalog.",
       "Responde de nuevo para volver a intentar el siguiente v\u00eddeo, o abre el men\u00fa para volver al "
       "cat\u00e1logo.",
       "\u518d\u6b21\u56de\u7b54\u4ee5\u91cd\u8bd5\u4e0b\u4e00\u4e2a\u89c6\u9891\uff0c\u6216\u6253\u5f00"
       "\u83dc\u5355\u8fd4\u56de\u76ee\u5f55\u3002"},
      {"Going back to the catalog did not work: choose leave in the menu to try again, or resume this video.",
       "No se pudo volver al cat\u00e1logo: elige salir en el men\u00fa para volver a intentarlo, o contin\u00faa "
       "este v\u00eddeo.",
       "\u65e0\u6cd5\u8fd4\u56de\u76ee\u5f55\uff1a\u5728\u83dc\u5355\u4e2d\u9009\u62e9\u79bb\u5f00\u4ee5"
       "\u91cd\u8bd5\uff0c\u6216\u7ee7\u7eed\u64ad\u653e\u6b64\u89c6\u9891\u3002"},
      {"This video is skipped; the rest goes on without it.",
       "Se omite este v\u00eddeo; el resto sigue sin \u00e9l.",
       "\u5df2\u8df3\u8fc7\u6b64\u89c6\u9891\uff0c\u5176\u4f59\u5185\u5bb9\u7167\u5e38\u7ee7\u7eed\u3002"},
  };
  int lang = engine::LocalStore::Get().GetInt("deviceLang", 0);
  // Any other number falls back to English, which keeps the index inside the table.
  if (lang < 0 || lang > 2) lang = 0;
  failureShown_ = true;
  shownWay_ = way;
  // Only the newest words are timed: a failure said since has its own way out.
  CancelInvoke("HideSkipped");
  if (way == WayOut::GoOn) Invoke("HideSkipped", kSkippedSeconds);
  if (loadingUIS) loadingUIS->SetActive(true);
  if (loadingText)
    loadingText->SetText(DeliveryFailure::WordsFor(error, lang) + "\n" + kWayOut[static_cast<int>(way)][lang]);
  if (hiddenMenu && (way == WayOut::Menu || way == WayOut::Leave)) hiddenMenu->SetActive(true);
}

void Main_content::HideLoadFailure(bool all) {
  // Once LoadMainScene has put up its loading text failureShown_ is false, so a late success
  // elsewhere leaves that text alone.
  if (!failureShown_ || (shownWay_ == WayOut::GoOn && !all)) return;
  failureShown_ = false;
  if (loadingUIS) loadingUIS->SetActive(false);
}

// This is bound as an operation too, so it checks that the words shown are a skipped video's;
// another failure stays up.
void Main_content::HideSkipped() {
  if (shownWay_ == WayOut::GoOn) HideLoadFailure(true);
}

void Main_content::Bind(engine::ClassBuilder<Main_content>& c) {
  c.Field("loadingUIS", &Main_content::loadingUIS)
      .Field("loadingText", &Main_content::loadingText)
      .Field("blacSphere", &Main_content::blacSphere)
      .Field("redSphere", &Main_content::redSphere)
      .Field("ContinueUI", &Main_content::ContinueUI)
      .Field("hiddenMenu", &Main_content::hiddenMenu)
      .Field("nextsceneRef", &Main_content::nextsceneRef)
      .Field("End_UI", &Main_content::End_UI);
  c.Operation("ProcessBeforeContent", &Main_content::ProcessBeforeContent)
      .Operation("Start_content", &Main_content::Start_content)
      .Operation("YESContinue_Btn_click", &Main_content::YESContinue_Btn_click)
      .Operation("NOContinueBtn_Click", &Main_content::NOContinueBtn_Click)
      .Operation("ShowHiddenMenu", &Main_content::ShowHiddenMenu)
      .Operation("HideHiddenMenuWithoutAlpha", &Main_content::HideHiddenMenuWithoutAlpha)
      .Operation("HideHiddenMenu", &Main_content::HideHiddenMenu)
      .Operation("ToMainSceneBtn_click", &Main_content::ToMainSceneBtn_click)
      .Operation("LoadMainScene", &Main_content::LoadMainScene)
      .Operation("PauseCurrentVideo", &Main_content::PauseCurrentVideo)
      .Operation("PauseVideoWithAlpha", &Main_content::PauseVideoWithAlpha)
      .Operation("ResumeCurrentVideo", &Main_content::ResumeCurrentVideo)
      .Operation("RestartThisVideo", &Main_content::RestartThisVideo)
      .Operation("PlayFromQ", &Main_content::PlayFromQ)
      .Operation("HideSkipped", &Main_content::HideSkipped);
}
ENGINE_REGISTER_COMPONENT(Main_content, "Main_content")
