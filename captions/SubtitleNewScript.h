#pragma once
// The caption driver of videos: its clock is the video player's current frame, block times
// become frames with the video's frame rate.
#include "captions/SubtitleBlock.h"

class SubtitleNewScript : public engine::Component {
 public:
  engine::TextAsset* Subtitle = nullptr;
  // The timing of the display launched last (each display keeps its own).
  int frames_From = 0;
  int frames_To = 0;
  float framerate = 30;

  // Starts a display of subFile on this driver, clocked by videoSubs' frame. The launch lives as
  // long as the display: stopping its handle stops the display too.
  engine::Routine launchSubs(engine::Ref<engine::VideoPlayer> videoSubs, engine::TextAsset* subFile, float FPS,
                             engine::Ref<engine::Text> UItextfile);
  // t seconds as a frame: the product in double, as a 32-bit float, rounded half to even.
  static int FrameOf(double t, float fps);

  static void Bind(engine::ClassBuilder<SubtitleNewScript>& c);
};
