/*
 * Decodes sound files into memory and mixes the clips being played into one stereo stream.
 * DecodeAudio turns the best audio stream of a file into interleaved float pairs at kMixRate, so
 * the mixer only has to add samples. Mixer keeps numbered voices, each with a clip, a position and
 * a volume; SetVoice updates them while SDL's audio thread reads them through the callback. One
 * mutex guards the voices on both sides.
 */
#include "platform/window/audio.h"

#include "platform/window/ffmpeg_limits.h"

#include <SDL.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

namespace engine::window {

namespace {

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

}  // namespace

// Returns the whole clip or throws a std::runtime_error that starts with the path. The guards free
// what FFmpeg allocated on either way out.
std::shared_ptr<const Pcm> DecodeAudio(const std::string& path) {
  auto fail = [&](const std::string& why) { throw std::runtime_error(path + ": cannot decode the sound: " + why); };
  av_log_set_level(AV_LOG_QUIET);  // failures are reported with the file's name instead
  LimitFfmpegBlocks();
  AVFormatContext* fmt = nullptr;
  int r = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
  if (r < 0) fail(AvError(r));
  // Guarded only from here on: avformat_open_input frees the context itself when it fails.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> fmtGuard(fmt,
                                                                         [](AVFormatContext* f) { avformat_close_input(&f); });
  if ((r = avformat_find_stream_info(fmt, nullptr)) < 0) fail(AvError(r));
  const AVCodec* dec = nullptr;
  // Asking for a decoder too makes the search prefer a stream this build of FFmpeg can decode.
  int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &dec, 0);
  if (stream < 0 || !dec) fail("no audio stream a decoder of this machine reads");
  AVCodecContext* codec = avcodec_alloc_context3(dec);
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codecGuard(
      codec, [](AVCodecContext* c) { avcodec_free_context(&c); });
  // The stream's parameters must be in the context before the decoder is opened.
  if ((r = avcodec_parameters_to_context(codec, fmt->streams[stream]->codecpar)) < 0) fail(AvError(r));
  if ((r = avcodec_open2(codec, dec, nullptr)) < 0) fail(AvError(r));
  // Rates far outside any sound's make the resampler's tables (or the sound itself) enormous.
  if (codec->sample_rate < kMinSampleRate || codec->sample_rate > kMaxSampleRate)
    fail("a rate of " + std::to_string(codec->sample_rate) + " samples a second (from " +
         std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) + " are read)");
  SwrContext* swr = nullptr;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  AVChannelLayout in = codec->ch_layout;
  // A decoder may give no channel count; the sound is then taken as mono.
  if (in.nb_channels == 0) av_channel_layout_default(&in, 1);
  if ((r = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, kMixRate, &in, codec->sample_fmt,
                               codec->sample_rate, 0, nullptr)) < 0 ||
      (r = swr_init(swr)) < 0) {
    // Freed by hand, since its guard is made only after both calls have succeeded.
    swr_free(&swr);
    fail(AvError(r));
  }
  std::unique_ptr<SwrContext, void (*)(SwrContext*)> swrGuard(swr, [](SwrContext* s) { swr_free(&s); });
  // The resampler reads each frame as the layout it was made for: a frame of another (a file
  // whose header changes midway) would be read past its planes.
  const int formatIn = codec->sample_fmt, channelsIn = in.nb_channels;
  auto pcm = std::make_shared<Pcm>();
  // Held by guards: a clip found too long ends the decoding with an exception.
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> pktGuard(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frameGuard(av_frame_alloc(), [](AVFrame* p) { av_frame_free(&p); });
  AVPacket* pkt = pktGuard.get();
  AVFrame* f = frameGuard.get();
  // Takes every frame the decoder has ready, as one packet can yield several or none.
  auto drain = [&] {
    while (avcodec_receive_frame(codec, f) == 0) {
      if (f->format != formatIn || f->ch_layout.nb_channels != channelsIn)
        fail("its sample format or channels change within the file");
      // An upper bound that includes samples the resampler still holds, so the real count can be
      // smaller.
      int outMax = swr_get_out_samples(swr, f->nb_samples);
      // Tested before the buffer grows, which bounds the memory a long file can take.
      if (outMax < 0 || pcm->frames() + outMax > kMaxSoundSeconds * kMixRate)
        fail("longer than " + std::to_string(kMaxSoundSeconds / 60) + " minutes");
      size_t at = pcm->samples.size();
      pcm->samples.resize(at + static_cast<size_t>(outMax) * 2);
      auto* out = reinterpret_cast<uint8_t*>(pcm->samples.data() + at);
      int got = swr_convert(swr, &out, outMax, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
      // Trims the buffer to what was written: room for 1100 frames with 1000 converted keeps 2000
      // floats. A failed conversion gives a negative count and adds nothing.
      pcm->samples.resize(at + static_cast<size_t>(std::max(got, 0)) * 2);
      av_frame_unref(f);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    // Packets of other streams, and those the decoder refuses, are skipped and reading goes on.
    if (pkt->stream_index == stream && avcodec_send_packet(codec, pkt) >= 0) drain();
    av_packet_unref(pkt);
  }
  // A null packet marks the end, so the decoder hands out the frames it was still holding back.
  avcodec_send_packet(codec, nullptr);
  drain();
  return pcm;
}

// Shared by the caller's threads and SDL's audio thread: voices and nextId are touched only with m
// held.
struct Mixer::Impl {
  SDL_AudioDeviceID device = 0;
  bool audioInit = false;  // this mixer's hold on SDL's audio
  std::mutex m;
  struct Voice {
    std::shared_ptr<const Pcm> pcm;
    bool playing = false, loop = false;
    float volume = 1;
    int64_t pos = 0;  // frames
  };
  std::map<int, Voice> voices;
  int nextId = 1;

  static void Callback(void* self, Uint8* stream, int len) {
    // SDL gives the length in bytes, and a frame is two floats: 8192 bytes are 1024 frames.
    static_cast<Impl*>(self)->Mix(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float) * 2));
  }
  void Mix(float* out, int frames) {
    auto& d = *this;
    // The voices are added on top of each other, so the buffer has to start as silence.
    std::fill(out, out + frames * 2, 0.0f);
    std::lock_guard lock(d.m);
    for (auto& [id, v] : d.voices) {
      // Skipping empty clips also matters for looping, which would otherwise read sample 0 of
      // nothing.
      if (!v.playing || !v.pcm || v.pcm->frames() == 0) continue;
      for (int i = 0; i < frames; ++i) {
        if (v.pos >= v.pcm->frames()) {
          // A clip that ended stays at its end and is silent until SetVoice moves it.
          if (!v.loop) break;
          v.pos = 0;
        }
        out[2 * i] += v.pcm->samples[2 * v.pos] * v.volume;
        out[2 * i + 1] += v.pcm->samples[2 * v.pos + 1] * v.volume;
        ++v.pos;
      }
    }
    // Voices together can exceed the range: 0.8 and 0.7 make 1.5, which is cut to 1.
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  }
};

// A failure here does not throw: it leaves its reason in error_, and voices can still be added and
// mixed through Mix.
Mixer::Mixer(bool openDevice) : impl_(std::make_unique<Impl>()) {
  if (!openDevice) {
    error_ = "no sound device asked for";
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error_ = std::string("no sound: ") + SDL_GetError();
    return;
  }
  // Noted before the device is opened, so the destructor gives the subsystem back even if opening
  // fails.
  impl_->audioInit = true;
  SDL_AudioSpec want{}, have{};
  want.freq = kMixRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &Impl::Callback;
  want.userdata = impl_.get();
  // The last 0 allows no changes to the format, so SDL converts where needed and the callback gets
  // stereo floats at kMixRate.
  impl_->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (impl_->device == 0) {
    error_ = std::string("no sound: ") + SDL_GetError();
    return;
  }
  // SDL opens a device paused; this starts the callbacks.
  SDL_PauseAudioDevice(impl_->device, 0);
}

Mixer::~Mixer() {
  // Closed before impl_ is destroyed, because the callback works on it.
  if (impl_->device) SDL_CloseAudioDevice(impl_->device);
  if (impl_->audioInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Does the same as the device callback, so each call moves the voices forward.
void Mixer::Mix(float* out, int frames) { impl_->Mix(out, frames); }

int Mixer::AddVoice() {
  std::lock_guard lock(impl_->m);
  int id = impl_->nextId++;
  // Indexing creates the voice, silent until SetVoice gives it a clip and sets it playing.
  impl_->voices[id];
  return id;
}

void Mixer::RemoveVoice(int id) {
  std::lock_guard lock(impl_->m);
  impl_->voices.erase(id);
}

void Mixer::SetVoice(int id, std::shared_ptr<const Pcm> pcm, bool playing, double seconds, float volume, bool loop,
                     double slack) {
  std::lock_guard lock(impl_->m);
  auto it = impl_->voices.find(id);
  // An id that was removed, or never given out, is ignored.
  if (it == impl_->voices.end()) return;
  auto& v = it->second;
  int64_t want = static_cast<int64_t>(std::max(0.0, seconds) * kMixRate);
  // Small differences are left alone, since each jump would be heard. With slack 0.1, a voice at
  // 2.05 seconds asked for 2.0 plays on, but asked for 1.0 it jumps. The clips must be compared
  // before the new one is moved in.
  if (v.pcm != pcm || std::llabs(v.pos - want) > static_cast<int64_t>(slack * kMixRate)) v.pos = want;
  v.pcm = std::move(pcm);
  v.playing = playing;
  v.volume = std::clamp(volume, 0.0f, 1.0f);
  v.loop = loop;
}

}  // namespace engine::window
