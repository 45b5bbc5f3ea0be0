// The sequencer and the controller when something they use goes while they run: the sequencer
// itself (replaced or destroyed), the players of plane videos and the fade spheres. What ran for
// the part that went ends, and the rest carries on without it.
#include "tests/playback/content_fixture.h"

namespace playback_test {
namespace {

// A quiz panel as the sequencer sees it: something with a vEnd to call after its answer video.
class EndingPanel : public engine::Component {
 public:
  int ended = 0;
  void vEnd() { ++ended; }
  static void Bind(engine::ClassBuilder<EndingPanel>& c) { c.Operation("vEnd", &EndingPanel::vEnd); }
};
ENGINE_REGISTER_COMPONENT(EndingPanel, "TestEndingPanel")

// Segment 1..2 (through black into 2) to a quiz that resumes at 3, then 3 to the end.
std::vector<Video> WithQuiz() {
  std::vector<Video> v(4);
  v[1] = {300, 2};
  v[2] = {300, 2, true, true, 3};
  v[3] = {300, 3};
  return v;
}

class SequencerLifetimes : public ContentFixture {
 protected:
  // By path: the list of a sequencer that went cannot be asked.
  engine::VideoPlayer* PlayerAt(const std::string& path) const {
    auto* o = Obj(path);
    return o ? o->GetComponent<engine::VideoPlayer>() : nullptr;
  }
  bool PlayingAt(const std::string& path) const {
    auto* p = PlayerAt(path);
    return p && p->isPlaying();
  }
  void ToQuiz() {
    Open(WithQuiz());
    ASSERT_TRUE(RunUntil([&] { return Shown("/Canvas/Quiz2"); }, 30));
  }
  EndingPanel& Panel(const std::string& name) { return rt.activeScene()->CreateRoot(name).AddComponent<EndingPanel>(); }
};

TEST_F(SequencerLifetimes, TheControllerTurnsToTheSceneSequencerThatReplacesABareOne) {
  auto& scene = rt.CreateScene("Content");
  auto& controller = scene.CreateRoot("Controller").AddComponent<Main_content>();
  rt.Step();  // its first run finds no sequencer: a bare one is made for it
  ASSERT_TRUE(VideoManager::Instance()->bare());
  auto& own = scene.CreateRoot("Logic").AddComponent<VideoManager>();
  own.main_Content = &controller;
  auto& video = scene.CreateRoot("V1");
  auto& player = video.AddComponent<engine::VideoPlayer>();
  player.playOnAwake = false;
  video.AddComponent<VideoLoadFromAddress>().videoClipRef.key = "clip1";
  assets->clips["clip1"] = {300};
  own.videoPlayers = {{}, {&player, 1}};
  rt.Step();  // the bare one goes

  controller.PlayFromQ(1);
  EXPECT_TRUE(own.segmentRunning());
  ASSERT_TRUE(RunUntil([&] { return player.isPlaying(); }, 3));
  controller.PauseCurrentVideo();
  EXPECT_TRUE(player.isPaused());
  controller.ResumeCurrentVideo();
  EXPECT_TRUE(player.isPlaying());
}

TEST_F(SequencerLifetimes, ASequencerRoutineEndsWithTheSequencerOrWithWhatStartedIt) {
  enum class Run { Segment, Feedback, Answer };
  enum class Ends { SequencerGoes, StarterStops, StarterHidden };
  struct Case {
    const char* name;
    Run run;
    Ends ends;
  } cases[] = {
      {"a segment, its sequencer goes", Run::Segment, Ends::SequencerGoes},
      {"a feedback video, its sequencer goes", Run::Feedback, Ends::SequencerGoes},
      {"a feedback video, the controller stops its routines", Run::Feedback, Ends::StarterStops},
      {"an answer video, its sequencer goes", Run::Answer, Ends::SequencerGoes},
      {"an answer video, its panel stops its routines", Run::Answer, Ends::StarterStops},
      {"an answer video, its panel is hidden", Run::Answer, Ends::StarterHidden},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    store().DeleteAll();
    EndingPanel* panel = nullptr;
    if (c.run == Run::Segment) {
      Open(WithQuiz());
      ASSERT_TRUE(RunUntil([&] { return PlayingAt("/Videos/V1"); }, 5));
    } else {
      ToQuiz();
      if (c.run == Run::Feedback) {
        mc->PlayWithFeedback(Obj("/Feedback"), 3);
      } else {
        panel = &Panel("Panel");
        (void)panel->StartCoroutine(vm->VAcoroutine(Obj("/Feedback"), panel));
      }
      ASSERT_TRUE(RunUntil([&] { return PlayingAt("/Feedback"); }, 3));
    }
    engine::Component* starter = panel ? static_cast<engine::Component*>(panel) : mc;
    switch (c.ends) {
      case Ends::SequencerGoes: engine::Destroy(*vm); break;
      case Ends::StarterStops: starter->StopAllCoroutines(); break;
      case Ends::StarterHidden: starter->gameObject().SetActive(false); break;
    }
    rt.RunSeconds(15);
    // Nothing of what was stopped comes after: no next video, no hand-over, no end of the answer.
    EXPECT_EQ(store().GetInt("SAVED_VIDEO_NUMBER"), c.run == Run::Segment ? 1 : 2);
    if (panel) {
      EXPECT_EQ(panel->ended, 0);
    }
    // The controller's menu goes on, to a sequencer made in place of the one that went.
    mc->PauseCurrentVideo();
    mc->ResumeCurrentVideo();
    EXPECT_EQ(c.ends == Ends::SequencerGoes, VideoManager::Instance()->bare());
  }
}

TEST_F(SequencerLifetimes, OverlappingPlaneVideosPlayTheirOwnPlayersAndOneThatGoesIsLeftAlone) {
  assets->clips["answerA"] = {90};
  assets->clips["answerB"] = {90};
  answerObjects = nlohmann::json::array(
      {VideoObject("A", "answerA", nlohmann::json::array()), VideoObject("B", "answerB", nlohmann::json::array())});
  ToQuiz();
  auto& first = Panel("PanelA");
  auto& second = Panel("PanelB");
  (void)first.StartCoroutine(vm->VAcoroutine(Obj("/Answers/A"), &first));
  rt.RunSeconds(0.1);
  (void)second.StartCoroutine(vm->VAcoroutine(Obj("/Answers/B"), &second));
  bool aPlayed = false, bPlayed = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        aPlayed |= PlayingAt("/Answers/A");
        bPlayed |= PlayingAt("/Answers/B");
        return first.ended && second.ended;
      },
      10));
  EXPECT_TRUE(aPlayed);
  EXPECT_TRUE(bPlayed);
  EXPECT_EQ(first.ended, 1);
  EXPECT_EQ(second.ended, 1);

  // The last plane player goes: the menu's pause and resume leave it alone.
  engine::Destroy(*PlayerAt("/Answers/B"));
  rt.Step();
  mc->PauseCurrentVideo();
  mc->ResumeCurrentVideo();
  EXPECT_TRUE(Player(2)->isPaused());  // the quiz state is kept
}

TEST_F(SequencerLifetimes, TheContentRunsToItsEndWhenItsSpheresGo) {
  std::vector<Video> v(3);
  v[1] = {300, 2};
  v[2] = {300, 2, false, true};
  Open(v);
  ASSERT_TRUE(RunUntil([&] { return PlayingAt("/Videos/V1"); }, 5));
  engine::Destroy(*Obj("/BlackSphere"));
  engine::Destroy(*Obj("/RedSphere"));
  ASSERT_TRUE(RunUntil([&] { return PlayingAt("/Videos/V2"); }, 15));
  EXPECT_TRUE(RunUntil([&] { return Shown("/Canvas/EndUI"); }, 15));
}

}  // namespace
}  // namespace playback_test
