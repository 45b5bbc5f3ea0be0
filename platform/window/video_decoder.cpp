/*
 * Decodes video frames on a worker thread into a short queue, from which the reader takes them by
 * index. The constructor opens the file on the caller's thread and then starts Run. Acquire sets
 * the wanted index, and a seek if needed, and wakes the worker; the worker queues frames in
 * ascending order and signals back. The mutex guards the queue, target, seekTo, eof, stop and
 * failure. The FFmpeg contexts belong to the worker alone while it runs and need no lock.
 */
#include "platform/window/video_decoder.h"

#include "platform/window/ffmpeg_limits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace engine::window {

namespace {

constexpr int kAhead = 8;          // frames decoded ahead of the one asked for
constexpr int64_t kFarAhead = 90;  // a jump further than this seeks instead of decoding through

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Owns the picture that the base's plane pointers refer to, so a reader's shared_ptr keeps the
// pixels alive after the queue has dropped the frame.
struct AvFrameHolder : VideoFrame {
  AVFrame* frame = nullptr;
  ~AvFrameHolder() override { av_frame_free(&frame); }
};

}  // namespace

struct VideoDecoder::Impl {
  std::string path;
  VideoInfo info;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  int stream = -1;
  // Seconds per timestamp unit of the stream.
  double timeBase = 0;
  // Timestamp at which the stream starts, subtracted so that indexes count from 0.
  int64_t startPts = 0;

  std::mutex m;
  std::condition_variable wake;  // to the worker
  std::condition_variable ready;  // to the reader
  std::deque<std::shared_ptr<AvFrameHolder>> frames;  // ascending indexes
  int64_t target = 0;
  // Index of a seek the worker has yet to begin, or -1.
  int64_t seekTo = -1;
  bool eof = false, stop = false;
  // Once set it stays, and the worker decodes no further.
  std::string failure;
  std::atomic<int64_t> decoded{0};
  std::thread worker;

  [[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(path + ": cannot decode the video: " + why); }

  void Open(int threads) {
    av_log_set_level(AV_LOG_QUIET);  // failures are reported with the file's name instead
    LimitFfmpegBlocks();
    int r = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
    if (r < 0) Fail(AvError(r));
    if ((r = avformat_find_stream_info(fmt, nullptr)) < 0) Fail(AvError(r));
    const AVCodec* dec = nullptr;
    stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &dec, 0);
    if (stream < 0 || !dec) Fail("no video stream a decoder of this machine reads");
    info.hasAudio = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    AVStream* st = fmt->streams[stream];
    codec = avcodec_alloc_context3(dec);
    if (!codec) Fail("out of memory");
    if ((r = avcodec_parameters_to_context(codec, st->codecpar)) < 0) Fail(AvError(r));
    codec->thread_count = threads;
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if ((r = avcodec_open2(codec, dec, nullptr)) < 0) Fail(AvError(r));
    AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    info.frameRate = rate.den > 0 ? av_q2d(rate) : 0;
    // Indexes and timestamps are converted through the rate, so nothing works without one; the
    // negated test also refuses NaN.
    if (!(info.frameRate > 0)) Fail("no frame rate");
    info.width = codec->width;
    info.height = codec->height;
    if (info.width <= 0 || info.height <= 0) Fail("no picture size");
    timeBase = av_q2d(st->time_base);
    startPts = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    // The container's own count comes first, then the stream's duration, then the file's: 900000
    // units of 1/90000 s at 30 frames a second make 300. With none of them the count stays 0.
    if (st->nb_frames > 0)
      info.frameCount = st->nb_frames;
    else if (st->duration > 0)
      info.frameCount = std::llround(static_cast<double>(st->duration) * timeBase * info.frameRate);
    else if (fmt->duration > 0)
      info.frameCount = std::llround(static_cast<double>(fmt->duration) / AV_TIME_BASE * info.frameRate);
  }

  // At 30 frames a second and 1/1000 s units, a timestamp of 33 gives 0.99 and rounds to frame 1.
  // Without a timestamp the result is -1, and Run numbers the frame by its predecessor.
  int64_t IndexOf(const AVFrame* f) const {
    int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (pts == AV_NOPTS_VALUE) return -1;
    return std::llround(static_cast<double>(pts - startPts) * timeBase * info.frameRate);
  }

  // A frame of any layout as YUV 4:2:0.
  AVFrame* ToYuv420(AVFrame* f) {
    // Takes over f: the caller gets back either f itself or a converted copy, with f freed.
    if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) return f;
    sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                               AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    AVFrame* out = av_frame_alloc();
    out->format = AV_PIX_FMT_YUV420P;
    out->width = f->width;
    out->height = f->height;
    if (!sws || av_frame_get_buffer(out, 0) < 0) {
      av_frame_free(&out);
      return f;
    }
    sws_scale(sws, f->data, f->linesize, 0, f->height, out->data, out->linesize);
    out->pts = f->pts;
    out->best_effort_timestamp = f->best_effort_timestamp;
    av_frame_free(&f);
    return out;
  }

  // Each turn waits for work, then does one step: it takes a frame if the codec has one, else
  // feeds it a packet. Asking for frames first empties the codec, so it has room for the packet.
  void Run() {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    bool draining = false;
    int64_t skipBelow = 0;  // after a seek, frames before the target are decoded and dropped
    int64_t nextGuess = 0;
    for (;;) {
      {
        std::unique_lock lock(m);
        // With a target of 100 the worker rests once the last queued frame is 108 or later. It
        // also rests at the end and after a failure; a seek or stop wakes it from either.
        wake.wait(lock, [&] {
          return stop || seekTo >= 0 ||
                 (!eof && failure.empty() && (frames.empty() || frames.back()->index < target + kAhead));
        });
        if (stop) break;
        if (seekTo >= 0) {
          int64_t to = seekTo;
          seekTo = -1;
          frames.clear();
          eof = false;
          draining = false;
          // Seeking can be slow, so the reader is not held up by the lock meanwhile.
          lock.unlock();
          int64_t ts = startPts + static_cast<int64_t>(static_cast<double>(to) / info.frameRate / timeBase);
          // Decoding can only start at a key frame, so the seek goes back to one: for target 150
          // with a key frame at 120, frames 120 to 149 are decoded and dropped.
          av_seek_frame(fmt, stream, ts, AVSEEK_FLAG_BACKWARD);
          // Drops pictures of the old position and lets a drained codec accept packets again.
          avcodec_flush_buffers(codec);
          skipBelow = to;
          nextGuess = to;
          continue;
        }
      }
      int r = avcodec_receive_frame(codec, f);
      if (r == 0) {
        int64_t idx = IndexOf(f);
        if (idx < 0) idx = nextGuess;
        nextGuess = idx + 1;
        decoded.fetch_add(1, std::memory_order_relaxed);
        if (idx < skipBelow) {
          av_frame_unref(f);
          continue;
        }
        auto h = std::make_shared<AvFrameHolder>();
        h->frame = ToYuv420(f);
        // ToYuv420 took the old frame over, so the next one needs its own.
        f = av_frame_alloc();
        h->index = idx;
        h->width = h->frame->width;
        h->height = h->frame->height;
        for (int i = 0; i < 3; ++i) {
          h->planes[i] = h->frame->data[i];
          h->strides[i] = h->frame->linesize[i];
        }
        std::lock_guard lock(m);
        // A seek asked for during decoding makes this frame stale, so it is not queued. Otherwise,
        // queued frames of the same or a higher index give way to keep the order ascending.
        if (seekTo < 0) {
          while (!frames.empty() && frames.back()->index >= idx) frames.pop_back();
          frames.push_back(std::move(h));
        }
        ready.notify_all();
        continue;
      }
      if (r == AVERROR_EOF) {
        std::lock_guard lock(m);
        eof = true;
        ready.notify_all();
        continue;
      }
      if (r != AVERROR(EAGAIN)) {
        std::lock_guard lock(m);
        failure = path + ": cannot decode the video: " + AvError(r);
        ready.notify_all();
        continue;
      }
      if (draining) continue;  // EAGAIN while draining does not happen; guard anyway
      r = av_read_frame(fmt, pkt);
      if (r < 0) {
        // A null packet makes the codec hand out the frames it still holds, then report the end.
        avcodec_send_packet(codec, nullptr);
        draining = true;
        continue;
      }
      if (pkt->stream_index == stream) {
        int s = avcodec_send_packet(codec, pkt);
        if (s < 0 && s != AVERROR(EAGAIN)) {
          // A damaged packet: skip it, as players do.
        }
      }
      av_packet_unref(pkt);
    }
    av_frame_free(&f);
    av_packet_free(&pkt);
  }

  // Also runs when Open throws, with no worker and perhaps null contexts. The worker is joined
  // before the contexts it uses are freed.
  ~Impl() {
    {
      std::lock_guard lock(m);
      stop = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
    frames.clear();
    if (sws) sws_freeContext(sws);
    if (codec) avcodec_free_context(&codec);
    if (fmt) avformat_close_input(&fmt);
  }
};

VideoDecoder::VideoDecoder(const std::string& path, int threads) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  impl_->Open(threads);
  // Started last, so the worker finds the contexts and info complete.
  impl_->worker = std::thread([this] { impl_->Run(); });
}

VideoDecoder::~VideoDecoder() = default;

const VideoInfo& VideoDecoder::info() const { return impl_->info; }

std::string VideoDecoder::error() const {
  std::lock_guard lock(impl_->m);
  return impl_->failure;
}

// Includes the frames dropped on the way to a seek's target.
int64_t VideoDecoder::decodedCount() const { return impl_->decoded.load(); }

std::shared_ptr<const VideoFrame> VideoDecoder::Acquire(int64_t index, std::chrono::milliseconds wait) {
  auto& d = *impl_;
  std::unique_lock lock(d.m);
  d.target = index;
  // Behind what is decoded, or far ahead of it: seek rather than decode through.
  bool behind = !d.frames.empty() && d.frames.front()->index > index;
  // With 100 as the last decoded frame, 190 is still decoded through to and 191 seeks.
  bool farAhead = !d.frames.empty() && index > d.frames.back()->index + kFarAhead;
  if ((behind || farAhead) && d.seekTo != index) d.seekTo = index;
  if (d.frames.empty() && d.eof && d.seekTo < 0) d.seekTo = index;  // a rewind after the end
  // Older frames than the one shown are no longer needed.
  while (d.frames.size() > 1 && d.frames[1]->index <= index) d.frames.pop_front();
  d.wake.notify_all();
  // While a seek is pending the queue belongs to the old position, so neither its frames nor its
  // end count as an answer.
  d.ready.wait_for(lock, wait, [&] {
    if (!d.failure.empty() || d.stop) return true;
    if (d.seekTo >= 0) return false;
    if (d.eof) return true;
    return !d.frames.empty() && d.frames.back()->index >= index;
  });
  while (d.frames.size() > 1 && d.frames[1]->index <= index) d.frames.pop_front();
  d.wake.notify_all();
  // The front is now the nearest frame at or before index: from 10, 11 and 14, a request for 12
  // returns 11.
  if (d.frames.empty() || d.frames.front()->index > index) return nullptr;
  return d.frames.front();
}

}  // namespace engine::window
