#pragma once
// Decodes a video file (H.264 in MP4, or anything FFmpeg reads) on a worker thread of its own,
// a few frames ahead of the frame asked for, into YUV 4:2:0 planes ready for upload as three
// textures. Asking for a frame behind the decoded ones, or far ahead of them, seeks.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace engine::window {

struct VideoInfo {
  int width = 0, height = 0;
  double frameRate = 0;
  int64_t frameCount = 0;
  bool hasAudio = false;
};

// One decoded picture; its planes stay valid while the frame is held.
struct VideoFrame {
  int64_t index = 0;
  int width = 0, height = 0;
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int strides[3] = {0, 0, 0};
  virtual ~VideoFrame() = default;
};

class VideoDecoder {
 public:
  // Opens and probes the file; throws std::runtime_error "FILE: cannot decode the video: why".
  // threads: the codec's threads, 0 for as many as it likes.
  explicit VideoDecoder(const std::string& path, int threads = 0);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  const VideoInfo& info() const;
  // The frame `index` when decoded within `wait`; else the nearest decoded one before it, or
  // null when there is none. The worker then decodes on from there.
  std::shared_ptr<const VideoFrame> Acquire(int64_t index, std::chrono::milliseconds wait);
  // Why decoding stopped early ("" while it goes well).
  std::string error() const;
  // Frames decoded since opening (for benchmarks).
  int64_t decodedCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::window
