#pragma once
// FFmpeg trusts sizes written in a file's headers: a claimed chunk is allocated whole, so a WAV of
// a hundred bytes can ask for gigabytes. Its blocks are capped once for the process, far above
// any frame of video or packet this front end reads; a larger claim fails the file.
#include <cstddef>
#include <mutex>

extern "C" {
#include <libavutil/mem.h>
}

namespace engine::window {

constexpr size_t kMaxFfmpegBlock = size_t{256} << 20;

inline void LimitFfmpegBlocks() {
  static std::once_flag once;
  std::call_once(once, [] { av_max_alloc(kMaxFfmpegBlock); });
}

}  // namespace engine::window
