// The fixed two-video scenario: where it switches and stops, what fades when, and the scenes it
// refuses.
#include "playback/main_script.h"

#include "platform/tween.h"
#include "tests/platform/widgets/widget_fixture.h"

using namespace engine;

namespace {

class MainScriptTest : public widgets_test::WidgetTest {
 protected:
  // Fades are cancelled through a static call, not through the scene, so one still running when a
  // test ends must be stopped before its objects go.
  ~MainScriptTest() override { Tweens::CancelAll(); }

  // The renderer is added before the alpha is set, since the alpha belongs to its material.
  GameObject& Sphere(const std::string& name, float alpha) {
    auto& o = scene.CreateRoot(name);
    o.AddComponent<Renderer>();
    SetMaterialAlpha(o, alpha);
    return o;
  }
  // The clip is passed by pointer and belongs to the fixture. A hidden player starts both inactive
  // and transparent, so the scenario has to activate it and fade it in.
  VideoPlayer& Player(const std::string& name, VideoClip& clip, bool shown) {
    auto& o = Sphere(name, shown ? 1 : 0);
    auto& p = o.AddComponent<VideoPlayer>();
    p.playOnAwake = false;  // as the scenario's scenes set it: the component starts them
    p.SetClip(&clip);
    o.SetActive(shown);
    return p;
  }
  // Children are added in index order, so children()[k] is the piece named with k. The feedback
  // test relies on this order for its start times.
  GameObject& Panel(const std::string& name, int children) {
    auto& p = MakeImage(canvas, name, {}, {100, 100});
    for (int i = 0; i < children; ++i) MakeImage(p, name + std::to_string(i), {}, {10, 10});
    return p;
  }
  // Clips, black sphere and panels are shared by all calls, and only the scenario and its two
  // players are new. A test that builds twice must destroy those three and restore the sphere's
  // alpha in between.
  main_script& Build(uint64_t firstFrames, uint64_t secondFrames) {
    first.frameCount = firstFrames;
    second.frameCount = secondFrames;
    auto& s = scene.CreateRoot("Scenario").AddComponent<main_script>();
    s.blacSphere = &black;
    s.videosList.players = {&Player("Video1", first, true), &Player("Video2", second, false)};
    s.question_1 = &question;
    s.feedback_1 = &feedback;
    return s;
  }
  // The poll that acted saw the frame at or after `frame`, the one before did not. It ran in the
  // routines of the frame just stepped, before its media phase moved a playing clip on by one.
  static void SeenByThePoll(const VideoPlayer& p, int64_t frame) {
    if (frame < 0) {
      EXPECT_TRUE(p.isEnded()) << "the wait ended with the clip";
      return;
    }
    // A playing clip has already moved past what the poll saw, hence the minus one. With a target
    // of 1080, a seen frame of 1085 passes because the previous poll saw 1079; 1086 fails, since
    // the poll at 1080 should have acted.
    int64_t seen = p.isPlaying() ? p.frame() - 1 : p.frame();
    EXPECT_GE(seen, frame);
    EXPECT_LT(seen - 6, frame) << "the poll before, 0.2 s earlier, had not seen it";
  }
  // Steps until done() holds; the runtime frame then, or -1 after a simulated minute.
  int64_t StepUntil(const std::function<bool()>& done) {
    // At 30 frames a second this is 1800 steps. The condition is tested only after a step, so
    // callers get a frame number above 0 on success and can assert on that.
    for (int i = 0; i < 30 * 60; ++i) {
      rt.Step();
      if (done()) return Time::frameCount();
    }
    return -1;
  }

  // Members are initialised in declaration order, and the panels are built on the canvas, so it
  // has to stay above them.
  GameObject& canvas = MakeCanvas();
  GameObject& black = Sphere("BlackSphere", 1);
  GameObject& question = Panel("Question", 2);
  GameObject& feedback = Panel("Feedback", 3);
  VideoClip first{"first.mp4", 0, 30}, second{"second.mp4", 0, 30};
};

TEST_F(MainScriptTest, SwitchesAndStopsAtTheFirstPollAtOrAfterItsFrames) {
  // Polls come every 0.2 s, six frames of a 30 fps clip; a clip shorter than the frame waited for
  // stops on its last frame, which ends the wait.
  struct Case {
    uint64_t firstFrames, secondFrames;
    // In the first case 2000 and 400 frames reach past 1080 and 190, so polls decide. In the
    // second, 900 and 100 fall short of both and each wait ends with its clip.
    int64_t switchAt, stopAt;  // -1: the clip ends first
  } cases[] = {{2000, 400, 1080, 190}, {900, 100, -1, -1}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstFrames) + " and " + std::to_string(c.secondFrames) + " frames");
    auto& s = Build(c.firstFrames, c.secondFrames);
    VideoPlayer* v1 = s.videosList.players[0];
    VideoPlayer* v2 = s.videosList.players[1];
    rt.Step();
    EXPECT_FLOAT_EQ(GetUiAlpha(*question.children()[0]), 0) << "hidden from the first run";
    EXPECT_FLOAT_EQ(GetUiAlpha(*feedback.children()[2]), 0);

    ASSERT_GT(StepUntil([&] { return v1->isPlaying(); }), 0);
    ASSERT_GT(StepUntil([&] { return v2->gameObject().activeSelf(); }), 0);
    // This must directly follow the step that showed the second video, as it reads the frame the
    // first has reached at that moment.
    SeenByThePoll(*v1, c.switchAt);
    EXPECT_FLOAT_EQ(GetMaterialAlpha(black), 0) << "faded out over 1 s after the first video started";

    ASSERT_GT(StepUntil([&] { return v2->isPlaying(); }), 0);
    EXPECT_FALSE(v1->isPlaying());
    rt.RunSeconds(0.5);
    EXPECT_FLOAT_EQ(GetMaterialAlpha(v1->gameObject()), 0);
    EXPECT_FLOAT_EQ(GetMaterialAlpha(v2->gameObject()), 1);
    // Now 0.7 s have passed since the second video was seen playing, just beyond the 0.6 s after
    // which the first is hidden.
    rt.RunSeconds(0.2);
    EXPECT_FALSE(v1->gameObject().activeSelf()) << "hidden 0.6 s after the switch";

    // The question starting to show serves as a second signal, for a clip that ends by itself
    // instead of being paused.
    ASSERT_GT(StepUntil([&] { return v2->isPaused() || GetUiAlpha(*question.children()[0]) > 0; }), 0);
    SeenByThePoll(*v2, c.stopAt);
    EXPECT_LT(GetUiAlpha(*question.children()[1]), 1);
    rt.RunSeconds(1.05);
    EXPECT_FLOAT_EQ(GetUiAlpha(*question.children()[0]), 1);
    EXPECT_FLOAT_EQ(GetUiAlpha(*question.children()[1]), 1);
    // The next case builds its own scenario and players, so these go now. The step lets the
    // removal take effect before the black sphere is made opaque again for the next fade.
    Destroy(s.gameObject());
    Destroy(v1->gameObject());
    Destroy(v2->gameObject());
    rt.Step();
    SetMaterialAlpha(black, 1);
  }
}

TEST_F(MainScriptTest, TheButtonsFadeTheQuestionOutTheFeedbackInPieceByPieceAndTheViewToBlack) {
  auto& s = Build(2000, 400);
  rt.Step();
  // The question is made visible by hand, so the buttons can be tested without playing either
  // video.
  for (auto& q : question.children()) SetUiAlpha(*q, 1);
  s.buttonSphere();
  // The frame each feedback piece starts to show.
  std::vector<int64_t> started(3, -1);
  // Start frames are counted from the press. A 0.2 s gap is six frames, which gives 1, 7 and 13,
  // and 60 steps (2 s) outlast the last fade, due to end 1.4 s after the press.
  const int64_t pressed = Time::frameCount();
  for (int i = 0; i < 60; ++i) {
    rt.Step();
    for (size_t k = 0; k < 3; ++k)
      if (started[k] < 0 && GetUiAlpha(*feedback.children()[k]) > 0) started[k] = Time::frameCount() - pressed;
  }
  EXPECT_EQ(started, (std::vector<int64_t>{1, 7, 13})) << "0, 0.2 and 0.4 s after the press, from the next frame";
  EXPECT_FLOAT_EQ(GetUiAlpha(*question.children()[0]), 0);
  for (auto& f : feedback.children()) EXPECT_FLOAT_EQ(GetUiAlpha(*f), 1) << f->name() << ": each over 1 s";

  SetMaterialAlpha(black, 0);
  s.nextScene();
  rt.RunSeconds(1);
  for (auto& f : feedback.children()) EXPECT_FLOAT_EQ(GetUiAlpha(*f), 0) << f->name();
  EXPECT_FLOAT_EQ(GetMaterialAlpha(black), 1);
}

TEST_F(MainScriptTest, AListOfFewerThanTwoVideosIsRefusedWhenTheSceneLoads) {
  // Only the list differs between the scenes, so a refusal can come from nothing else. The valid
  // list at the end confirms that the rest of the text is accepted.
  auto sceneWith = [](const std::string& list) {
    return R"({"objects": [
      {"name": "V1", "components": [{"type": "VideoPlayer"}, {"type": "Renderer"}]},
      {"name": "V2", "components": [{"type": "VideoPlayer"}, {"type": "Renderer"}]},
      {"name": "Scenario", "components": [{"type": "main_script", "fields": {"videosList": )" +
           list + "}}]}]}";
  };
  // The null case has two entries and so passes the count, which leaves the check of the single
  // entry to refuse it and name its index.
  struct Case {
    std::string list, message;
  } cases[] = {
      {"[]", "main_script.videosList: the scenario needs two video players (the first video, then the second), got 0"},
      {R"([{"ref": "/V1"}])", "got 1"},
      {R"([{"ref": "/V1"}, null])", "main_script.videosList[1]: names no video player"},
  };
  for (auto& c : cases) {
    try {
      rt.ParseScene({"Legacy", "legacy.scene.json", sceneWith(c.list), false});
      ADD_FAILURE() << c.list << " was accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // The message must also say which file and object are at fault, not just what is wrong.
      EXPECT_NE(std::string(e.what()).find("legacy.scene.json: /Scenario"), std::string::npos) << e.what();
    }
  }
  EXPECT_NO_THROW(
      rt.ParseScene({"Legacy", "legacy.scene.json", sceneWith(R"([{"ref": "/V1"}, {"ref": "/V2"}])"), false}));
}

}  // namespace
