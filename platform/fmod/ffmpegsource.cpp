// Every other stream format (WMA, Ogg Vorbis, FLAC, AAC, compressed WAVE, ...)
// through FFmpeg: the demuxer chosen by content, the file's first audio
// stream decoded and converted by libswresample to 16-bit stereo at its own
// rate.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/fmod/soundsource.h"

namespace {

// Each FFmpeg free call takes a pointer to the pointer, so these deleters pass a local copy.
// unique_ptr never calls them with null.
struct TFormatDeleter {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct TCodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TSwrDeleter {
  void operator()(SwrContext* c) const { swr_free(&c); }
};
struct TPacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TFrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

class TFFmpegSource final : public TSoundSource {
public:
  // Every failure except allocation reports seFormat. Members set before a failure stay owned by
  // the object and are freed with it.
  bool Open(const std::string& fileName, TSourceError& error) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, fileName.c_str(), nullptr, nullptr) < 0) {
      error = TSourceError::seFormat;
      return false;
    }
    format_.reset(raw);
    error = TSourceError::seFormat;
    if (avformat_find_stream_info(format_.get(), nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    // Picks FFmpeg's preferred audio stream together with a decoder for it.
    stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || codec == nullptr) return false;
    AVStream* st = format_->streams[stream_];
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), st->codecpar) < 0) return false;
    if (avcodec_open2(codec_.get(), codec, nullptr) < 0) return false;
    rate_ = codec_->sample_rate;
    // Sample rates outside 1000 to 768000 Hz are rejected as format errors.
    if (rate_ < 1000 || rate_ > 768000) return false;
    timeBase_ = st->time_base;
    if (st->duration > 0) {
      // A 44100 Hz stream with time base 1/1000 and duration 2000 gives 88200 frames.
      frames_ = static_cast<std::uint64_t>(av_rescale_q(st->duration, st->time_base, AVRational{1, rate_}));
    } else if (format_->duration > 0) {
      // The container duration is in AV_TIME_BASE units; when neither duration is known, frames_
      // stays 0.
      frames_ = static_cast<std::uint64_t>(av_rescale_q(format_->duration, AV_TIME_BASE_Q, AVRational{1, rate_}));
    }
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) {
      error = TSourceError::seMemory;
      return false;
    }
    error = TSourceError::seNone;
    return true;
  }

  int SampleRate() const override { return rate_; }
  std::uint64_t Length() const override { return frames_; }
  // The length comes from stored durations, so it is never claimed exact.
  bool LengthExact() const override { return false; }
  std::uint64_t Position() const override { return position_; }

  std::size_t Read(std::int16_t* out, std::size_t frames) override {
    std::size_t done = 0;
    while (done < frames) {
      // pcm_ holds interleaved stereo, so it holds size/2 frames; a drained buffer is refilled
      // before copying.
      if (pcmPos_ == pcm_.size() / 2 && !DecodeNext()) break;
      // With 1000 frames wanted and 300 left, 300 are copied, the next frame is decoded, and
      // copying continues.
      const std::size_t n = std::min(frames - done, pcm_.size() / 2 - pcmPos_);
      std::memcpy(out + 2 * done, pcm_.data() + 2 * pcmPos_, n * 2 * sizeof(std::int16_t));
      pcmPos_ += n;
      done += n;
    }
    // Counts only the frames delivered; a short result means decoding ended.
    position_ += done;
    return done;
  }

  bool Seek(std::uint64_t frame) override {
    // Frame 44100 at 44100 Hz with time base 1/1000 gives timestamp 1000.
    const std::int64_t ts = av_rescale_q(static_cast<std::int64_t>(frame), AVRational{1, rate_}, timeBase_);
    // AVSEEK_FLAG_BACKWARD lands on a keyframe at or before the target; avformat_seek_file with
    // the target as its maximum is the fallback.
    if (av_seek_frame(format_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(format_.get(), stream_, INT64_MIN, ts, ts, 0) < 0)
      return false;
    // The decoder and resampler may still hold samples from before the seek. Flushing and freeing
    // drops them, and the next frame builds a new resampler.
    avcodec_flush_buffers(codec_.get());
    swr_.reset();
    pcm_.clear();
    pcmPos_ = 0;
    ended_ = false;
    // Decoded frames before the one asked for are thrown away.
    seekTarget_ = frame;
    seeking_ = true;
    // Reports the requested frame at once, though decoding resumes earlier.
    position_ = frame;
    return true;
  }

private:
  bool DecodeNext() {
    while (!ended_) {
      // Frames already decoded are taken before more input is read.
      const int r = avcodec_receive_frame(codec_.get(), frame_.get());
      if (r == 0) {
        if (Convert()) return true;
        // A frame that lies wholly before a seek target yields nothing, so the next one is tried.
        continue;
      }
      if (r == AVERROR_EOF) {
        ended_ = true;
        break;
      }
      // Any other decoder error ends the stream as EOF does.
      if (r != AVERROR(EAGAIN)) {
        ended_ = true;
        break;
      }
      // The decoder wants input.
      for (;;) {
        const int rr = av_read_frame(format_.get(), packet_.get());
        if (rr < 0) {
          // A null packet puts the decoder into draining: it gives up its remaining frames, then
          // AVERROR_EOF.
          avcodec_send_packet(codec_.get(), nullptr);
          break;
        }
        if (packet_->stream_index != stream_) {
          av_packet_unref(packet_.get());
          continue;
        }
        avcodec_send_packet(codec_.get(), packet_.get());  // a damaged packet is skipped
        av_packet_unref(packet_.get());
        break;
      }
    }
    return false;
  }

  // Converts the received frame to 16-bit stereo in pcm_; false when nothing remains of it.
  bool Convert() {
    AVFrame* f = frame_.get();
    // Built from the first frame after Open or Seek, with that frame's layout, format and rate;
    // the output rate is rate_.
    if (!swr_) {
      SwrContext* s = nullptr;
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      AVChannelLayout in{};
      // A frame without a layout gets the default layout for the codec's channel count, or stereo.
      if (f->ch_layout.nb_channels > 0) av_channel_layout_copy(&in, &f->ch_layout);
      else av_channel_layout_default(&in, codec_->ch_layout.nb_channels > 0 ? codec_->ch_layout.nb_channels : 2);
      // A mono source goes to both sides at full level, as the other readers do.
      if (in.nb_channels == 1) {
        av_channel_layout_uninit(&in);
        in = AV_CHANNEL_LAYOUT_MONO;
      }
      const int ok = swr_alloc_set_opts2(&s, &stereo, AV_SAMPLE_FMT_S16, rate_, &in,
                                         static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
      if (ok >= 0 && in.nb_channels == 1) {
        // libswresample lowers a centred mono channel by 3 dB; keep it whole.
        av_opt_set_double(s, "center_mix_level", 1.0, 0);
      }
      av_channel_layout_uninit(&in);
      if (ok < 0 || swr_init(s) < 0) {
        swr_free(&s);
        ended_ = true;
        return false;
      }
      swr_.reset(s);
    }
    // 256 spare frames leave room for output beyond this frame's own sample count.
    const int capacity = f->nb_samples + 256;
    pcm_.resize(static_cast<std::size_t>(capacity) * 2);
    std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(pcm_.data())};
    const int got = swr_convert(swr_.get(), outPlanes, capacity, const_cast<const std::uint8_t**>(f->extended_data),
                                f->nb_samples);
    // Computed before av_frame_unref, which clears the frame; -1 when there is no timestamp.
    std::int64_t start = f->pts != AV_NOPTS_VALUE ? av_rescale_q(f->pts, timeBase_, AVRational{1, rate_}) : -1;
    av_frame_unref(f);
    pcm_.resize(got > 0 ? static_cast<std::size_t>(got) * 2 : 0);
    pcmPos_ = 0;
    if (seeking_) {
      // For target 1000, a frame starting at 800 with 1152 frames is used from pcmPos_ 200. One
      // starting at 0 with 576 frames ends before the target and is dropped.
      if (start >= 0 && static_cast<std::uint64_t>(start) + pcm_.size() / 2 <= seekTarget_) {
        pcm_.clear();
        return false;
      }
      // A frame without a start ends the seek and is used whole.
      if (start >= 0 && static_cast<std::uint64_t>(start) < seekTarget_) pcmPos_ = static_cast<std::size_t>(seekTarget_ - start);
      seeking_ = false;
    }
    return pcmPos_ < pcm_.size() / 2;
  }

  std::unique_ptr<AVFormatContext, TFormatDeleter> format_;
  std::unique_ptr<AVCodecContext, TCodecDeleter> codec_;
  std::unique_ptr<SwrContext, TSwrDeleter> swr_;
  std::unique_ptr<AVPacket, TPacketDeleter> packet_;
  std::unique_ptr<AVFrame, TFrameDeleter> frame_;
  int stream_ = -1;
  int rate_ = 0;
  AVRational timeBase_{1, 1};
  std::uint64_t frames_ = 0;
  // Converted samples, left and right interleaved.
  std::vector<std::int16_t> pcm_;
  // Next frame of pcm_ to copy, counted in frames.
  std::size_t pcmPos_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t seekTarget_ = 0;
  bool seeking_ = false;
  // Set at the decoder's end or on a failure; only Seek clears it.
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<TSoundSource> OpenFFmpegSource(const std::string& fileName, TSourceError& error) {
  // Sets FFmpeg's log level for the whole process, not only for this source.
  av_log_set_level(AV_LOG_QUIET);
  auto source = std::make_unique<TFFmpegSource>();
  // On failure the partly opened source is destroyed, and its deleters free what it holds.
  if (!source->Open(fileName, error)) return nullptr;
  return source;
}
