#pragma once
// One entry of a content's video list, set in the scene.
#include "platform/engine.h"
#include "platform/media.h"

struct VideoItem {
  engine::VideoPlayer* videoPlayer = nullptr;
  // The last video of the segment that starts here.
  int endVideo = 0;
  // Shown when a segment that ends here is over; none ends the content.
  engine::GameObject* nextQuiz = nullptr;
  // Entering this video from another one goes through black instead of a cross-fade.
  bool hasTransition = false;

  static void BindRecord(engine::RecordBuilder<VideoItem>& b) {
    b.Field("videoPlayer", &VideoItem::videoPlayer)
        .Field("endVideo", &VideoItem::endVideo)
        .Field("nextQuiz", &VideoItem::nextQuiz)
        .Field("hasTransition", &VideoItem::hasTransition);
  }
};
