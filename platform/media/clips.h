#pragma once
// Media assets that scenes refer to by key. Clips carry what playback needs to know (length,
// frames); their file (File()) is for a decoder in a window front end, unused when headless.
#include <cstdint>
#include <string>

#include "platform/engine/object.h"

namespace engine {

class VideoClip : public FileAsset {
 public:
  VideoClip() = default;
  VideoClip(std::string path, uint64_t frameCount, double frameRate, int audioTrackCount = 1)
      : FileAsset(std::move(path)), frameCount(frameCount), frameRate(frameRate), audioTrackCount(audioTrackCount) {}
  uint64_t frameCount = 0;
  double frameRate = 30;
  int audioTrackCount = 1;
  int width = 0, height = 0;
  // Seconds.
  double length() const { return frameRate > 0 ? static_cast<double>(frameCount) / frameRate : 0.0; }
};

class AudioClip : public FileAsset {
 public:
  AudioClip() = default;
  AudioClip(std::string path, float length) : FileAsset(std::move(path)), length(length) {}
  float length = 0;  // seconds
};

class TextAsset : public Asset {
 public:
  TextAsset() = default;
  explicit TextAsset(std::string text) : text(std::move(text)) {}
  std::string text;
};

}  // namespace engine
