#pragma once
// The controller of a content scene: offers to continue from the saved video or starts at once,
// serves the hidden menu (pause, resume, restart, leave) and takes the hand-over back from the
// quiz panels (PlayFromQ, PlayWithFeedback). Video operations go to the scene's VideoManager.
#include <memory>
#include <string_view>

#include "platform/asset_delivery.h"
#include "platform/engine.h"
#include "platform/widgets.h"

class VideoManager;

class Main_content : public engine::Component {
 public:
  engine::GameObject* loadingUIS = nullptr;
  engine::Text* loadingText = nullptr;
  engine::GameObject* blacSphere = nullptr;
  engine::GameObject* redSphere = nullptr;
  engine::GameObject* ContinueUI = nullptr;
  engine::GameObject* hiddenMenu = nullptr;
  engine::AssetReference nextsceneRef;
  engine::OperationHandle<engine::Scene*> handle;
  engine::GameObject* End_UI = nullptr;
  bool isRestartingVideo = false;
  engine::Ref<VideoManager> videoManager;

  void Start() override;

  void ProcessBeforeContent();
  int getSavedVideo() const;
  bool showableContinueMenu(int savednum) const;
  void Start_content();
  void YESContinue_Btn_click();
  void NOContinueBtn_Click();
  void ShowHiddenMenu();
  void HideHiddenMenuWithoutAlpha();
  void HideHiddenMenu();
  void ToMainSceneBtn_click();
  void LoadMainScene();
  void SceneLoadComplete(const engine::OperationHandle<engine::Scene*>& h);
  void PauseCurrentVideo();
  void PauseVideoWithAlpha();
  void ResumeCurrentVideo();
  void RestartThisVideo();
  // The quiz panels' hand-over: the segment that begins at videonum (after the feedback video
  // on fbvp for the second). A hand-over while a segment runs or starts is ignored.
  void PlayFromQ(int videonum);
  void PlayWithFeedback(engine::GameObject* fbvp, int videonum);

  // What a person can do after a failure, said after what went wrong.
  enum class WayOut {
    Menu,      // a video at the start or on a restart: the menu's restart or leave
    Answer,    // the video a quiz handed over to: answer again, or leave from the menu
    Leave,     // leaving the content: the menu's leave again, or resume
    GoOn,      // an answer's or a feedback's video: the quiz or the content goes on without it
  };
  // Something could not be loaded: says so in the interface language, with the hidden menu
  // (except after a quiz, whose panel is back); error is the delivery's message.
  void ShowLoadFailure(std::string_view error = {}, WayOut way = WayOut::Menu);
  // Takes a failure's words away once what failed has worked; a skipped video's stay their few
  // seconds unless all is set (the person went on by hand).
  void HideLoadFailure(bool all = false);
  void HideSkipped();  // a delayed call: a skipped video's words go after their few seconds

  static void Bind(engine::ClassBuilder<Main_content>& c);

 private:
  engine::Routine RestartRoutine();
  // The scene's sequencer, asked for again once the one kept has gone (a bare one that the
  // scene's own replaced, say).
  VideoManager& Sequencer();
  bool leaving_ = false;
  bool failureShown_ = false;
  WayOut shownWay_ = WayOut::Menu;
};
