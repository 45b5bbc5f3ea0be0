// The sequencer and the controller on a content of seven videos: segments 1..3 (a black
// transition into 2, a cross-fade into 3) and 4..6, a quiz after 3 that resumes at 4, the content
// end after 6.
#include "playback/QuizStandIn.h"
#include "tests/playback/content_fixture.h"

namespace playback_test {
namespace {

// A quiz panel as the sequencer sees it: something with a vEnd to call after its answer video.
class AnswerPanel : public engine::Component {
 public:
  // Counts the calls, so a test can tell one call from none or two.
  int ended = 0;
  void vEnd() { ++ended; }
  // Binding vEnd by name makes it reachable for code that knows the panel only as a component.
  static void Bind(engine::ClassBuilder<AnswerPanel>& c) { c.Operation("vEnd", &AnswerPanel::vEnd); }
};
ENGINE_REGISTER_COMPONENT(AnswerPanel, "TestAnswerPanel")

std::vector<Video> Seven(int quizResumesAt = 4) {
  // The index is the video number, and endVideo is the last video of its segment: 1, 2 and 3 share
  // 3, while 4, 5 and 6 share 6. Video 0 is a segment of its own.
  std::vector<Video> v(7);
  v[0].endVideo = 0;
  v[1].endVideo = 3;
  v[2].endVideo = 3;
  // The flag belongs to the video being entered: 2 and 4 are reached through black, while 3,
  // without it, is cross-faded.
  v[2].hasTransition = true;
  v[3].endVideo = 3;
  v[3].quiz = true;
  // Passing 6 instead of 4 makes the quiz skip videos that the look-ahead did not expect to be
  // skipped.
  v[3].quizResumesAt = quizResumesAt;
  v[4].endVideo = 6;
  v[4].hasTransition = true;
  v[5].endVideo = 6;
  // The last video has no quiz, so its end is the end of the content.
  v[6].endVideo = 6;
  return v;
}

class Sequencer : public ContentFixture {
 protected:
  bool Playing(int n) const { return Player(n)->isPlaying(); }
  std::string LoadingWords() { return Obj("/Canvas/Loading/Text")->GetComponent<engine::Text>()->text(); }
  // Runs to the end of the first segment, with the quiz after video 3 shown.
  void ToFirstQuiz() {
    Open(Seven());
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(RunUntil([&] { return Shown("/Canvas/Quiz3"); }, 40));
  }
  void Resume(const std::string& quiz, bool feedback = false) {
    auto* q = Obj(quiz)->GetComponent<QuizStandIn>();
    feedback ? q->ResumeWithFeedback() : q->Resume();
  }
};

TEST_F(Sequencer, WhereTheContentStarts) {
  struct Case {
    const char* name;
    // An empty optional leaves the key unwritten, which is not the same as 0: with nothing saved
    // the content starts at video 1, with a saved 0 at video 0.
    std::optional<int> saved, direct;
    int choice;  // 0 none, 1 yes, 2 no
    // Continuing is offered only for a saved video after the first that is in the list, and not
    // when CV_DIRECTO_CONTENT is 1. The list has numbers 0 to 6, so 12 and -3 start at 1 without
    // asking.
    bool menu;
    int starts;
  } cases[] = {
      {"first entry", {}, {}, 0, false, 1},
      {"saved 5 from the catalog item, yes", 5, 0, 1, true, 5},
      {"saved 5, the key of the item missing, no", 5, {}, 2, true, 1},
      {"saved 5 through a scene button", 5, 1, 0, false, 5},
      {"saved 0", 0, 0, 0, false, 0},
      {"saved 1", 1, 0, 0, false, 1},
      {"saved past the list (another content's)", 12, 0, 0, false, 1},
      {"saved negative", -3, 0, 0, false, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before has saved its own starting number, which would otherwise leak into this one.
    store().DeleteAll();
    if (c.saved) store().SetInt("SAVED_VIDEO_NUMBER", *c.saved);
    if (c.direct) store().SetInt("CV_DIRECTO_CONTENT", *c.direct);
    Open(Seven());
    rt.RunFrames(2);
    EXPECT_EQ(Shown("/Canvas/Continue"), c.menu);
    if (c.choice == 1) mc->YESContinue_Btn_click();
    if (c.choice == 2) mc->NOContinueBtn_Click();
    EXPECT_TRUE(RunUntil([&] { return Playing(c.starts); }, 5));
    // The video that starts is saved over the old number, so a 12 from another content becomes 1.
    EXPECT_EQ(store().GetInt("SAVED_VIDEO_NUMBER"), c.starts);
  }
}

TEST_F(Sequencer, ContinueTappedTwiceOrBothButtonsStartsOneSegment) {
  store().SetInt("SAVED_VIDEO_NUMBER", 5);
  Open(Seven());
  rt.RunFrames(2);
  // Only the first tap may count. The second would load clip 5 again, and the "no" would start
  // video 1, which the load counts below would show.
  mc->YESContinue_Btn_click();
  mc->YESContinue_Btn_click();
  mc->NOContinueBtn_Click();
  ASSERT_TRUE(RunUntil([&] { return Playing(5); }, 5));
  rt.RunSeconds(2);
  EXPECT_EQ(vm->currentVideo, 5);
  EXPECT_EQ(assets->LoadCount("clip5"), 1);
  EXPECT_EQ(assets->LoadCount("clip1"), 0);
}

TEST_F(Sequencer, ASegmentThroughBlackAndCrossFadeToItsQuizThenTheNextToTheEnd) {
  Open(Seven());
  // 1 -> 2 goes through black: the sphere reaches alpha 1 between the two.
  ASSERT_TRUE(RunUntil([&] { return vm->isVideoEnded; }, 15));
  float blackMax = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        // The sphere is fully black only for a moment between the videos, so its highest alpha is
        // collected on the way to video 2.
        blackMax = std::max(blackMax, Alpha("/BlackSphere"));
        return Playing(2);
      },
      5));
  EXPECT_FLOAT_EQ(blackMax, 1);
  // 2 -> 3 cross-fades in 0.5 s, the black sphere staying clear.
  ASSERT_TRUE(RunUntil([&] { return Playing(3); }, 15));
  // Taken in the step in which video 3 is first seen playing, so the difference below is the
  // length of the fade alone.
  double started = rt.time();
  ASSERT_TRUE(RunUntil([&] { return Alpha("/Videos/V3") >= 1; }, 2));
  EXPECT_NEAR(rt.time() - started, 0.5, 0.05);
  EXPECT_FLOAT_EQ(Alpha("/BlackSphere"), 0);
  // The quiz comes with video 3 paused on its end frame.
  ASSERT_TRUE(RunUntil([&] { return Shown("/Canvas/Quiz3"); }, 15));
  EXPECT_TRUE(Player(3)->isPaused());
  // The video is stopped within its last frames and not run past them, so its picture stays behind
  // the quiz.
  EXPECT_GE(Player(3)->frame(), 270);
  EXPECT_LT(Player(3)->frame(), 300);
  // The flag stays up during the quiz; video 3 counts as ended although its player is only paused.
  EXPECT_TRUE(vm->isVideoEnded);
  EXPECT_FALSE(Shown("/Canvas/Restart"));

  Resume("/Canvas/Quiz3");
  ASSERT_TRUE(RunUntil([&] { return Shown("/Canvas/EndUI"); }, 45));
  EXPECT_TRUE(Shown("/RedSphere"));
  // Time for the red sphere's fade, which stops at 0.7 and not at full opacity.
  rt.RunSeconds(0.6);
  EXPECT_NEAR(Alpha("/RedSphere"), 0.7f, 1e-4);
  // Each number is saved once and in order, across the quiz as well.
  EXPECT_EQ(writes["SAVED_VIDEO_NUMBER"], (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
  auto& progressed = writes["PROGRESSED_VIDEO_NUM"];
  // Progress may be written twice with the same number but must never go back.
  EXPECT_TRUE(std::is_sorted(progressed.begin(), progressed.end()));
  EXPECT_EQ(progressed.back(), 6);
  // At most three clips are held at once, and none may be freed while its picture is still on
  // show.
  EXPECT_LE(assets->maxHeld, 3);
  EXPECT_EQ(assets->freedWhileShown, 0);
}

TEST_F(Sequencer, ClipsAtOrUnderTheEndMarginEndNormally) {
  // The lengths lie below, at and one frame above the margin. Counting 30 frames back from 5, 30
  // and 31 gives -25, 0 and 1, and none of these may leave the segment waiting for an end that
  // never comes.
  std::vector<Video> v(4);
  v[1] = {5, 3};
  v[2] = {30, 3};
  // Video 3 carries the quiz, so reaching it proves that all three short clips ended.
  v[3] = {31, 3, true, false, 1};
  Open(v);
  EXPECT_TRUE(RunUntil([&] { return Shown("/Canvas/Quiz3"); }, 10));
}

TEST_F(Sequencer, ABranchToAVideoNeverRequestedLoadsItAndReleasesTheLookAhead) {
  // The quiz now leads to 6, while the look-ahead still goes by the order of the list and loads 4.
  Open(Seven(6));
  ASSERT_TRUE(RunUntil([&] { return Shown("/Canvas/Quiz3"); }, 40));
  EXPECT_EQ(assets->LoadCount("clip4"), 1);  // one ahead
  EXPECT_EQ(assets->LoadCount("clip6"), 0);
  Resume("/Canvas/Quiz3");
  ASSERT_TRUE(RunUntil([&] { return Playing(6); }, 10));
  rt.RunSeconds(1);
  // The clip loaded ahead is not played on this branch, so it has to be let go or it would hold
  // memory for nothing.
  EXPECT_FALSE(Player(4)->clip());
  EXPECT_FALSE(Shown("/Videos/V4"));
  EXPECT_LE(assets->held, 2);
  EXPECT_LE(assets->maxHeld, 3);
}

TEST_F(Sequencer, AClipThatFailsRestoresTheQuizSaysWhyAndALaterRequestLoadsAgain) {
  // The values are the length in frames, the seconds until the load answers, and whether it fails.
  assets->clips["clip4"] = {300, 0.5, true};
  ToFirstQuiz();
  // The look-ahead has already failed and been logged while the first segment was still playing.
  EXPECT_TRUE(ErrorMentions("clip4"));
  Resume("/Canvas/Quiz3");
  // The quiz must first be seen to go. It is still shown right after the answer, so waiting only
  // for it to be there would succeed at once.
  ASSERT_TRUE(RunUntil([&] { return !Shown("/Canvas/Quiz3"); }, 2));
  ASSERT_TRUE(RunUntil([&] { return Shown("/Canvas/Quiz3"); }, 5));
  EXPECT_TRUE(ErrorMentions("video 4 cannot be played"));
  EXPECT_FALSE(vm->segmentRunning());
  // Not a silent way back: the quiz is there to answer again, and the words say so.
  EXPECT_TRUE(Shown("/Canvas/Loading"));
  EXPECT_NE(LoadingWords().find("Answer again"), std::string::npos) << LoadingWords();
  EXPECT_FALSE(Shown("/Canvas/HiddenMenu"));
  // Leaves time for the fade back: the black clears and video 3 is opaque again behind the quiz.
  rt.RunSeconds(1);
  EXPECT_FLOAT_EQ(Alpha("/BlackSphere"), 0);
  EXPECT_FLOAT_EQ(Alpha("/Videos/V3"), 1);

  // The failure must not be remembered, or the second answer could not start video 4.
  assets->clips["clip4"].fails = false;
  Resume("/Canvas/Quiz3");
  EXPECT_TRUE(RunUntil([&] { return Playing(4); }, 5));
  EXPECT_FALSE(Shown("/Canvas/Loading"));
}

TEST_F(Sequencer, AClipThatNeverArrivesEndsTheWaitAfterTheTimeOut) {
  // Set before ToFirstQuiz, which opens the content.
  clipWaitSeconds = 5;
  // A negative delay stands for a load that never answers, neither with a clip nor with a failure.
  assets->clips["clip4"] = {300, -1};
  ToFirstQuiz();
  Resume("/Canvas/Quiz3");
  ASSERT_TRUE(RunUntil([&] { return !Shown("/Canvas/Quiz3"); }, 2));
  // The limit of 8 s leaves room for the 5 s time-out and the fade back.
  EXPECT_TRUE(RunUntil([&] { return Shown("/Canvas/Quiz3"); }, 8));
  EXPECT_TRUE(ErrorMentions("video 4 cannot be played: it did not arrive in time"));
}

TEST_F(Sequencer, AFeedbackVideoThenTheNextSegmentOnlyOnce) {
  ToFirstQuiz();
  Resume("/Canvas/Quiz3", true);
  // Just before the hand-over, which comes 0.5 s after the tap.
  rt.RunSeconds(0.45);
  EXPECT_FALSE(Shown("/RedRoundBg"));
  rt.RunSeconds(0.6);  // 0.5 s after the hand-over, which came 0.5 s after the tap
  EXPECT_TRUE(Shown("/RedRoundBg"));
  EXPECT_TRUE(Shown("/Feedback"));
  mc->PlayFromQ(5);  // a second hand-over meanwhile starts nothing
  ASSERT_TRUE(RunUntil([&] { return Obj("/Feedback")->GetComponent<engine::VideoPlayer>()->isPlaying(); }, 3));
  // The hidden menu pauses and resumes the plane video (the segment video is ended).
  mc->PauseCurrentVideo();
  EXPECT_TRUE(vm->planeVideoPlayer->isPaused());
  EXPECT_TRUE(Player(3)->isPaused());
  // Long enough that a feedback video still running would show in the wait for its end.
  rt.RunSeconds(1);
  mc->ResumeCurrentVideo();
  EXPECT_TRUE(vm->planeVideoPlayer->isPlaying());
  // Resuming must leave video 3 alone: it is paused because it ended, not because of the menu.
  EXPECT_FALSE(Player(3)->isPlaying());
  ASSERT_TRUE(RunUntil([&] { return !Shown("/Feedback"); }, 6));
  EXPECT_FALSE(Shown("/RedRoundBg"));
  ASSERT_TRUE(RunUntil([&] { return Playing(4); }, 5));
  rt.RunSeconds(1);
  // Had the second hand-over counted, video 5 would be playing or its clip would have been loaded
  // twice.
  EXPECT_EQ(assets->LoadCount("clip5"), 1);  // requested one ahead, not started
  EXPECT_FALSE(Playing(5));
}

TEST_F(Sequencer, AFeedbackVideoThatFailsIsSaidSkippedForFourSecondsWhileTheNextSegmentStarts) {
  assets->clips["feedback"] = {300, 0.5, true};
  ToFirstQuiz();
  Resume("/Canvas/Quiz3", true);
  ASSERT_TRUE(RunUntil([&] { return Shown("/Canvas/Loading"); }, 5));
  EXPECT_NE(LoadingWords().find("This video is skipped"), std::string::npos) << LoadingWords();
  EXPECT_FALSE(Shown("/Canvas/HiddenMenu"));
  const double said = rt.time();
  ASSERT_TRUE(RunUntil([&] { return Playing(4); }, 8));
  // The words stay their few seconds over the next segment, then go by themselves.
  ASSERT_LT(rt.time() - said, 3.5);
  EXPECT_TRUE(Shown("/Canvas/Loading"));
  // Nothing is pressed here: the words go on their own timer while video 4 plays on.
  ASSERT_TRUE(RunUntil([&] { return !Shown("/Canvas/Loading"); }, 3));
  EXPECT_NEAR(rt.time() - said, 4, 0.2);
  EXPECT_TRUE(Playing(4));
}

TEST_F(Sequencer, AnEarlierPauseNeverResumesAnEndedVideo) {
  Open(Seven());
  ASSERT_TRUE(RunUntil([&] { return Playing(1); }, 5));
  mc->PauseCurrentVideo();
  mc->RestartThisVideo();  // pauses again: the first pause is still recorded
  // The limit is longer than in ToFirstQuiz because video 1 is played again from its start.
  ASSERT_TRUE(RunUntil([&] { return Shown("/Canvas/Quiz3"); }, 45));
  // The recorded pause belongs to video 1. If resuming went by that record alone, video 3 would
  // run on behind its quiz.
  mc->ResumeCurrentVideo();
  rt.RunFrames(2);
  EXPECT_TRUE(Player(3)->isPaused());
  EXPECT_FALSE(Player(3)->isPlaying());
}

TEST_F(Sequencer, RestartPlaysTheVideoAgainButNotDuringAQuiz) {
  Open(Seven());
  // Far enough in that a return to the start can be told from simply playing on.
  ASSERT_TRUE(RunUntil([&] { return Player(1)->frame() >= 100; }, 10));
  mc->RestartThisVideo();
  EXPECT_TRUE(mc->isRestartingVideo);
  rt.RunSeconds(1.0);
  // The jump back is covered by full black.
  EXPECT_FLOAT_EQ(Alpha("/BlackSphere"), 1);
  ASSERT_TRUE(RunUntil([&] { return Playing(1); }, 2));
  EXPECT_LT(Player(1)->frame(), 10);
  // The flag has to clear by itself once the video is running again.
  rt.RunSeconds(5);
  EXPECT_FALSE(mc->isRestartingVideo);

  ASSERT_TRUE(RunUntil([&] { return Shown("/Canvas/Quiz3"); }, 45));
  // During a quiz the request is refused outright, so the flag never goes up and video 3 stays on
  // its end frame.
  mc->RestartThisVideo();
  EXPECT_FALSE(mc->isRestartingVideo);
  rt.RunSeconds(2);
  EXPECT_TRUE(Player(3)->isPaused());
}

TEST_F(Sequencer, AFirstVideoThatFailsSaysSoInTheUsersLanguageAndRestartTriesAgain) {
  store().SetInt("deviceLang", 1);
  assets->clips["clip1"] = {300, 0.5, true};
  Open(Seven());
  ASSERT_TRUE(RunUntil([&] { return Shown("/Canvas/HiddenMenu"); }, 5));
  EXPECT_TRUE(Shown("/Canvas/Loading"));
  const std::string words = Obj("/Canvas/Loading/Text")->GetComponent<engine::Text>()->text();
  EXPECT_NE(words.find("No se pudo descargar"), std::string::npos) << words;
  // The searched words stop before an accented letter, so the comparison holds plain letters only.
  EXPECT_NE(words.find("Abre el men"), std::string::npos) << words;

  assets->clips["clip1"].fails = false;
  // The failure brought up the menu; it is put away before the restart, as a user's choice in it
  // would do.
  mc->HideHiddenMenuWithoutAlpha();
  mc->RestartThisVideo();
  ASSERT_TRUE(RunUntil([&] { return Playing(1); }, 5));
  EXPECT_FALSE(Shown("/Canvas/Loading"));
}

TEST_F(Sequencer, AnAnswerVideoEndsItsPanelUnlessThePanelWentMeanwhile) {
  ToFirstQuiz();
  auto& kept = rt.activeScene()->CreateRoot("KeptPanel").AddComponent<AnswerPanel>();
  auto& goes = rt.activeScene()->CreateRoot("GonePanel").AddComponent<AnswerPanel>();
  // Plays the feedback object as an answer video for the given panel. Unlike a quiz's hand-over it
  // starts no segment, so the quiz and the paused video 3 stay as they are.
  auto answer = [&](AnswerPanel& panel, bool destroyMidway) {
    (void)vm->StartCoroutine(vm->VAcoroutine(Obj("/Feedback"), &panel));
    rt.RunSeconds(1);
    EXPECT_TRUE(Shown("/Feedback"));
    EXPECT_TRUE(Player(3)->isPaused());  // the quiz state is kept
    // Destroyed while the video plays, so the sequencer holds a target that is gone when the end
    // comes.
    if (destroyMidway) engine::Destroy(panel.gameObject());
    ASSERT_TRUE(RunUntil([&] { return !Shown("/Feedback"); }, 6));
    rt.RunSeconds(0.5);
  };
  answer(kept, false);
  EXPECT_EQ(kept.ended, 1);
  answer(goes, true);  // nothing is called on the panel that went
  // The destroyed panel cannot be asked for its count, so the check is that the video still ends
  // and the other panel gets no call.
  EXPECT_EQ(kept.ended, 1);
  EXPECT_TRUE(Shown("/Canvas/Quiz3"));
}

TEST_F(Sequencer, LeavingGoesBlackPausesAndLoadsTheCatalog) {
  Open(Seven());
  ASSERT_TRUE(RunUntil([&] { return Playing(1); }, 5));
  rt.RunSeconds(1.5);
  mc->ShowHiddenMenu();
  mc->ToMainSceneBtn_click();
  EXPECT_FALSE(Shown("/Canvas/HiddenMenu"));
  EXPECT_TRUE(Player(1)->isPaused());
  rt.RunSeconds(0.45);
  // The screen takes 0.5 s to go black. Nothing is loaded at 0.45 s, and the load follows within
  // the next 0.1 s, so the scene change stays unseen.
  EXPECT_TRUE(assets->sceneLoads.empty());
  ASSERT_TRUE(RunUntil([&] { return !assets->sceneLoads.empty(); }, 0.1));
  EXPECT_FLOAT_EQ(Alpha("/BlackSphere"), 1);
  EXPECT_EQ(Obj("/Canvas/Loading/Text")->GetComponent<engine::Text>()->text(), "Loading...");
  rt.RunFrames(2);
  ASSERT_EQ(assets->sceneLoads, (std::vector<std::string>{"CatalogViewer"}));
  ASSERT_EQ(rt.activeScene()->name(), "CatalogViewer");
  // The content's sequencer is forgotten with its scene.
  EXPECT_TRUE(VideoManager::Instance()->bare());
}

TEST_F(Sequencer, AFailedLeaveFadesBackToTheMenu) {
  // Set before the content opens, so that both attempts to leave fail.
  assets->sceneLoadFails = true;
  Open(Seven());
  ASSERT_TRUE(RunUntil([&] { return Playing(1); }, 5));
  mc->ToMainSceneBtn_click();
  rt.RunSeconds(0.6);
  ASSERT_TRUE(RunUntil([&] { return Shown("/Canvas/HiddenMenu"); }, 2));
  EXPECT_TRUE(ErrorMentions("\"CatalogViewer\" could not be loaded"));
  // The menu comes back with what happened and what to do, not "Loading..." or nothing.
  EXPECT_TRUE(Shown("/Canvas/Loading"));
  EXPECT_NE(LoadingWords().find("Going back to the catalog did not work"), std::string::npos) << LoadingWords();
  rt.RunSeconds(0.6);
  EXPECT_FLOAT_EQ(Alpha("/BlackSphere"), 0);
  mc->ToMainSceneBtn_click();  // and leaving can be tried again
  rt.RunSeconds(0.6);
  // The second attempt must reach the loader, so the first may not leave a "leaving" state behind.
  EXPECT_EQ(assets->sceneLoads.size(), 2u);
  ASSERT_TRUE(RunUntil([&] { return Shown("/Canvas/HiddenMenu"); }, 2));
  // Resuming instead takes the words away with the menu.
  mc->HideHiddenMenuWithoutAlpha();
  mc->ResumeCurrentVideo();
  EXPECT_FALSE(Shown("/Canvas/Loading"));
}

TEST_F(Sequencer, TheSceneSequencerReplacesABareOneAndIsForgottenWithItsScene) {
  auto& scene = rt.CreateScene("Content");
  // Added before the scene has any sequencer, which is the order in which a bare one is needed.
  auto& early = scene.CreateRoot("Video").AddComponent<VideoLoadFromAddress>();
  (void)early;
  VideoManager* bare = VideoManager::Instance();
  ASSERT_TRUE(bare->bare());
  auto& own = scene.CreateRoot("Logic").AddComponent<VideoManager>();
  // The replacement happens as the component is added, before any frame has run.
  EXPECT_EQ(VideoManager::Instance(), &own);
  auto& second = scene.CreateRoot("Other").AddComponent<VideoManager>();
  rt.RunFrames(1);
  EXPECT_EQ(VideoManager::Instance(), &own);
  // The second one is reported and ignored, but its object stays.
  EXPECT_FALSE(second.destroyed());  // it never destroys itself
  EXPECT_TRUE(ErrorMentions("a second VideoManager"));
  engine::SceneSource next;
  next.name = "Next";
  next.text = R"({"scene": "Next", "objects": []})";
  (void)rt.LoadScene(next);
  // One frame lets the scene change finish and the old scene's sequencer go.
  rt.RunFrames(1);
  EXPECT_TRUE(VideoManager::Instance()->bare());
}

}  // namespace
}  // namespace playback_test
