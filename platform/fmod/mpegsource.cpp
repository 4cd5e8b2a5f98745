// MPEG audio streams through our decoder core. An information frame (Xing,
// Info, VBRI) is not played; LAME's encoder delay and padding are trimmed
// together with the synthesis delay, so that consecutive songs of one
// encoding join without a gap. The accurate mode reads every frame header
// once: exact length and a table of frame positions for exact seeking.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/mpeg/lameinfo.h"
#include "platform/fmod/mpegstream.h"
#include "platform/fmod/soundsource.h"
#include "codec/mpeg/frame_reader.h"
#include "codec/mpeg/mpeg_decoder.h"

namespace {

// Frames decoded and thrown away before a sought frame, so that the Layer III
// bit reservoir and the filter banks hold what the frame needs.
constexpr std::uint64_t kSeekWarmUpFrames = 3;

class TMpegSource final : public TSoundSource, public TReplayGainCarrier {
public:
  TMpegSource(const std::string& fileName, TMpegStreamInfo info)
      : input_(fileName), decoder_(input_), info_(std::move(info)) {
    Restart(0);
  }

  int SampleRate() const override { return info_.sampleRate; }
  std::uint64_t Length() const override { return info_.length; }
  bool LengthExact() const override { return info_.exact; }
  std::uint64_t Position() const override { return position_; }

  std::size_t Read(std::int16_t* out, std::size_t frames) override {
    std::size_t done = 0;
    while (done < frames) {
      if (pcmPos_ == pcmEnd_ && !DecodeNext()) break;
      const std::size_t n = std::min<std::size_t>(frames - done, pcmEnd_ - pcmPos_);
      std::memcpy(out + 2 * done, pcm_.data() + 2 * pcmPos_, n * 2 * sizeof(std::int16_t));
      pcmPos_ += n;
      done += n;
    }
    position_ += done;
    return done;
  }

  std::optional<double> TrackGain() const override { return info_.trackGain; }
  std::optional<double> AlbumGain() const override { return info_.albumGain; }

  bool Seek(std::uint64_t frame) override {
    if (info_.exact) frame = std::min(frame, info_.length);
    Restart(frame);
    return true;
  }

private:
  // Decoded samples (the trimmed lead included) from the first audio frame.
  void Restart(std::uint64_t frame) {
    const std::uint64_t decoded = frame + info_.skip;
    const std::uint64_t spf = static_cast<std::uint64_t>(info_.samplesPerFrame);
    std::uint64_t index = decoded / spf;
    pcmPos_ = pcmEnd_ = 0;
    ended_ = false;
    if (!info_.framePositions.empty()) {
      index = std::min<std::uint64_t>(index, info_.framePositions.size());
      const std::uint64_t from = index > kSeekWarmUpFrames ? index - kSeekWarmUpFrames : 0;
      decoder_.SeekToByte(from < info_.framePositions.size() ? info_.framePositions[from] : info_.endPosition);
      decodedFrames_ = from;
      discard_ = (index - from) * spf + (decoded - index * spf);
      if (index > info_.framePositions.size()) discard_ = 0;
    } else if (frame == 0 || info_.audioBytes == 0 || info_.length == 0) {
      decoder_.SeekToByte(info_.firstAudio);
      decodedFrames_ = 0;
      discard_ = info_.skip;
      if (frame != 0) discard_ += frame;
    } else {
      // Without a table the byte position is estimated; the frame found there
      // counts as the one asked for.
      const double share = std::min(1.0, static_cast<double>(frame) / static_cast<double>(info_.length));
      std::uint64_t byte;
      if (info_.haveToc) {
        const int percent = std::min(99, static_cast<int>(share * 100.0));
        const double a = info_.toc[percent];
        const double b = percent < 99 ? info_.toc[percent + 1] : 256.0;
        const double tocShare = (a + (b - a) * (share * 100.0 - percent)) / 256.0;
        byte = info_.firstAudio + static_cast<std::uint64_t>(tocShare * static_cast<double>(info_.audioBytes));
      } else {
        byte = info_.firstAudio + static_cast<std::uint64_t>(share * static_cast<double>(info_.audioBytes));
      }
      decoder_.SeekToByte(byte);
      decodedFrames_ = decoded / spf;
      discard_ = 0;
    }
    position_ = frame;
  }

  // Fills pcm_ with the next frame's samples that are played.
  bool DecodeNext() {
    while (!ended_) {
      const TDecodedFrame f = decoder_.DecodeFrame(decodeBuf_);
      if (f.status != TDecodeStatus::Frame) {
        ended_ = true;
        break;
      }
      if (info_.endPosition != 0 && decoder_.FramePosition() >= info_.endPosition) {
        ended_ = true;  // a tag or junk after the last audio frame
        break;
      }
      const std::uint64_t first = decodedFrames_ * static_cast<std::uint64_t>(info_.samplesPerFrame);
      ++decodedFrames_;
      std::uint64_t begin = 0, end = static_cast<std::uint64_t>(f.samples);
      if (discard_ > 0) {
        const std::uint64_t d = std::min(discard_, end);
        begin = d;
        discard_ -= d;
      }
      // LAME's padding and the synthesis tail stay unplayed.
      if (info_.trimEnd) {
        const std::uint64_t last = info_.skip + info_.length;  // decoded samples played up to here
        if (first + begin >= last) {
          ended_ = true;
          break;
        }
        end = std::min<std::uint64_t>(end, last - first);
      }
      if (begin >= end) continue;
      std::memcpy(pcm_.data(), decodeBuf_.data() + 2 * begin, (end - begin) * 2 * sizeof(std::int16_t));
      pcmPos_ = 0;
      pcmEnd_ = end - begin;
      return true;
    }
    return false;
  }

  TMpegFileInput input_;
  TMpegDecoder decoder_;
  TMpegStreamInfo info_;
  std::array<std::int16_t, kMaxFramePcm> decodeBuf_{};
  std::array<std::int16_t, kMaxFramePcm> pcm_{};
  std::size_t pcmPos_ = 0, pcmEnd_ = 0;
  std::uint64_t decodedFrames_ = 0;  // audio frames decoded (for the trim at the end)
  std::uint64_t discard_ = 0;
  std::uint64_t position_ = 0;
  bool ended_ = false;
};

}  // namespace

bool ReadMpegStreamInfo(const std::string& fileName, bool accurate, TMpegStreamInfo& info) {
  TMpegFileInput input(fileName);
  TFrameReader reader(input);
  if (reader.ReadFrame() != TReadResult::Frame) return false;
  // One lone header in a non-MPEG file is chance: the next frame must follow.
  const TFrameHeader first = reader.Header();
  const std::uint64_t firstPos = reader.FramePosition();
  const TLameInfo lame = ReadLameInfo(first, {reader.Body(), static_cast<std::size_t>(first.bodyLength)});
  info.sampleRate = first.sampleRate;
  info.samplesPerFrame = first.samplesPerFrame;
  info.firstAudio = firstPos;
  info.trackGain = lame.trackGain;
  info.albumGain = lame.albumGain;
  const std::int64_t size = reader.InputSize();
  std::uint64_t frames = 0;
  if (lame.xing) {
    if (reader.ReadFrame() != TReadResult::Frame) return false;
    info.firstAudio = reader.FramePosition();
    if (accurate) info.framePositions.push_back(info.firstAudio);
    frames = 1;
  } else {
    if (accurate) info.framePositions.push_back(firstPos);
    frames = 1;
    const std::uint64_t expected = firstPos + 4 + static_cast<std::uint64_t>(first.bodyLength);
    if (reader.ReadFrame() != TReadResult::Frame || reader.FramePosition() != expected) return false;
    if (accurate) info.framePositions.push_back(reader.FramePosition());
    frames = 2;
  }
  if (lame.lame) {
    info.skip = static_cast<std::uint64_t>(lame.encoderDelay) + kDecoderDelay;
    info.trimEnd = true;
  }
  info.haveToc = lame.haveToc;
  info.toc = lame.toc;
  const std::uint64_t spf = static_cast<std::uint64_t>(info.samplesPerFrame);
  if (accurate) {
    while (reader.ReadFrame() == TReadResult::Frame) {
      info.framePositions.push_back(reader.FramePosition());
      ++frames;
    }
    info.endPosition = reader.FramePosition() + 4 + static_cast<std::uint64_t>(reader.Header().bodyLength);
    info.exact = true;
  } else if (lame.frames) {
    frames = *lame.frames;
    info.exact = true;
  } else {
    // Constant bit rate: the bytes behind the first frame over the frame size.
    const std::uint64_t frameBytes = 4 + static_cast<std::uint64_t>(first.bodyLength);
    const std::uint64_t bytes = size > 0 && static_cast<std::uint64_t>(size) > info.firstAudio
                                    ? static_cast<std::uint64_t>(size) - info.firstAudio
                                    : 0;
    frames = frameBytes > 0 ? (bytes + frameBytes / 2) / frameBytes : 0;
    info.exact = false;
  }
  const std::uint64_t decoded = frames * spf;
  if (lame.lame) {
    const std::uint64_t cut = static_cast<std::uint64_t>(lame.encoderDelay + lame.encoderPadding);
    info.length = decoded > cut ? decoded - cut : 0;
  } else {
    info.length = decoded;
  }
  info.audioBytes = size > 0 && static_cast<std::uint64_t>(size) > info.firstAudio
                        ? (lame.bytes && *lame.bytes > 0 ? std::min<std::uint64_t>(*lame.bytes, size - info.firstAudio)
                                                         : static_cast<std::uint64_t>(size) - info.firstAudio)
                        : 0;
  return info.sampleRate > 0 && spf > 0;
}

std::unique_ptr<TSoundSource> OpenMpegSource(const std::string& fileName, bool accurate, TSourceError& error) {
  TMpegStreamInfo info;
  try {
    if (!ReadMpegStreamInfo(fileName, accurate, info)) {
      error = TSourceError::seFormat;
      return nullptr;
    }
    return std::make_unique<TMpegSource>(fileName, std::move(info));
  } catch (const EMpegDecoderException&) {
    error = TSourceError::seBad;
    return nullptr;
  }
}
