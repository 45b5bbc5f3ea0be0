#pragma once
// The video sequencer of a content scene: plays the content's 360-degree videos in segments (a
// start video through its entry's endVideo), with a cross-fade or a black transition between
// videos, captions, the next clip loaded one ahead and the previous one released; hands over to
// the quiz of a segment's last video or ends the content. Also plays plane videos (feedback and
// answer videos) and pauses and resumes whatever plays.
//
// Video numbers that come from the store, a quiz or the scene are checked against the list: one
// outside it stands for the first video (index 1, or 0 in a list of one).
#include <string>
#include <vector>

#include "captions/SubtitleNewScript.h"
#include "platform/engine.h"
#include "platform/media.h"
#include "playback/VideoItem.h"

class Main_content;
class VideoLoadFromAddress;

class VideoManager : public engine::Component {
 public:
  ~VideoManager() override;

  engine::GameObject* restartBtn = nullptr;
  engine::GameObject* tipBtn = nullptr;
  engine::GameObject* redRoundBg = nullptr;
  // The player of the plane video started last.
  engine::Ref<engine::VideoPlayer> planeVideoPlayer;
  std::vector<VideoItem> videoPlayers;
  SubtitleNewScript* subtitleNewScript = nullptr;
  engine::GameObject* whiteSub = nullptr;
  int currentVideo = 0;
  Main_content* main_Content = nullptr;
  int subtitleNumber = 0;
  engine::RoutineHandle videoSubsTest;
  bool isOnsub_title = false;
  engine::Ref<engine::GameObject> blacsphere;
  engine::Ref<engine::GameObject> redsphere;
  bool isVideoEnded = false;
  static constexpr int frameBeforeEnd = 30;
  bool isPaused = false;
  bool isPlanePaused = false;
  // How long a video change waits for a clip before it gives up (seconds of the clock).
  float clipWaitSeconds = 60;

  // The scene's sequencer; a bare one on a new object when the scene has none.
  static VideoManager* Instance();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  bool getSubtitleState() const;
  // StartEvent, PlayWithFeedbackCoroutine and VAcoroutine may be started on any component (the
  // controller, a quiz panel): their work runs on this sequencer and ends with it, and stops
  // when the routine on their starter ends (stopped, its object hidden or gone).
  engine::Routine StartEvent(int fromVideo);
  engine::Routine TransitionSequence(int fromVideo, int toVideo);
  engine::Routine changeVideoSphere(int prev_video, int next_video);
  void PrepareNextVideo(int videonum);
  void UnloadPreviousVideo(int videonum);
  void Content_End();
  void pauseCurVideo();
  void playPauseVideo();
  engine::Routine PlayWithFeedbackCoroutine(engine::GameObject* video_go, int videonum);
  // Plays an answer video, then calls the quiz panel's vEnd (by name, as every quiz panel has it).
  engine::Routine VAcoroutine(engine::GameObject* video_go, engine::Component* quizBase);

  // A video number that can be played: n itself when it is in the list, else the first video;
  // -1 for an empty list.
  int CheckedVideo(int n) const;
  bool IsVideoInList(int n) const { return n >= 0 && n < static_cast<int>(videoPlayers.size()); }
  // A segment (or a feedback video leading to one) is running or starting.
  bool segmentRunning() const { return busy_ > 0; }
  // Created by Instance() without a scene's sequencer.
  bool bare() const { return bare_; }

  static void Bind(engine::ClassBuilder<VideoManager>& c);

 private:
  struct Busy {
    engine::Ref<VideoManager> vm;
    explicit Busy(VideoManager* v) : vm(v) { ++vm->busy_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    ~Busy() {
      if (vm) --vm->busy_;
    }
  };
  // Stops the work when the routine that holds it ends, however it ends.
  struct Held {
    engine::Ref<VideoManager> vm;
    engine::RoutineHandle work;
    Held(VideoManager* v, engine::RoutineHandle h) : vm(v), work(std::move(h)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
      if (vm && !vm->destroyed() && work.IsRunning()) vm->StopCoroutine(work);
    }
  };
  // Runs work on vm for as long as the routine returned runs on whichever component started it.
  static engine::Routine OnSequencer(engine::Ref<VideoManager> vm, engine::Routine work);
  engine::Routine Segment(int fromVideo);
  engine::Routine FeedbackThenSegment(engine::Ref<engine::GameObject> video_go, int videonum);
  engine::Routine AnswerVideo(engine::Ref<engine::GameObject> video_go, engine::Ref<engine::Component> quiz);
  engine::GameObject* BlackSphere() const;
  engine::GameObject* RedSphere() const;
  engine::VideoPlayer* PlayerOf(int n) const;
  VideoLoadFromAddress* LoaderOf(int n) const;
  void CaptionStart(engine::VideoPlayer* p);
  void CaptionStop();
  // Waits for p's clip and preparation; false when the clip could not be had.
  engine::Routine WaitForClip(engine::GameObject* go, bool* ok);
  void SegmentFailed(int video);
  // A plane video on video_go from its load to its fade-out; answer videos stop the last one.
  engine::Routine PlaneVideo(engine::Ref<engine::GameObject> video_go, bool answer);

  static VideoManager* _instance;
  int busy_ = 0;
  bool sequenceOk_ = false, changeOk_ = false;
  double segmentStart_ = 0;
  bool bare_ = false;
  int preparedNext_ = -1;                     // the video whose clip was requested one ahead
  engine::Ref<engine::GameObject> lastQuiz_;  // the quiz shown at the last segment's end
};
