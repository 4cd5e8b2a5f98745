#pragma once
// TMpegDecoder: reads MPEG audio frames (Layers I, II, III; MPEG-1, MPEG-2 lower
// sampling frequencies, MPEG-2.5) from a TMpegInput and decodes them one at a time
// into 16-bit signed stereo PCM (little-endian on this platform, left/right
// interleaved; a single-channel stream fills both channels).
//
// Usage: construct on an input, call DecodeFrame() until it returns a status other
// than Frame. Each decoded frame reports its format; a change of sample rate or
// channel count inside the stream is flagged on that frame (`formatChanged`), the
// output size is always computed per frame.

#include <array>
#include <cstdint>
#include <span>

#include "codec/mpeg/frame_reader.h"
#include "codec/mpeg/layer3.h"
#include "codec/mpeg/mpeg_input.h"
#include "codec/mpeg/subband_block.h"
#include "codec/mpeg/synthesis.h"

struct TMpegFormat {
  int sampleRate = 0;     // of the stream, Hz
  int outputRate = 0;     // of the PCM: the stream's rate, or half of it at half rate
  int channels = 0;       // of the stream (the PCM always has two)
  int layer = 0;
  TMpegVersion version = TMpegVersion::Mpeg1;
  int bitrate = 0;        // kbit/s
  bool operator==(const TMpegFormat&) const = default;
};

enum class TDecodeStatus {
  Frame,   // a frame was decoded (possibly as silence when it was damaged)
  NoSync,  // no acceptable header within the search limit, or a free-format stream
  End,     // end of the input
};

struct TDecodedFrame {
  TDecodeStatus status = TDecodeStatus::End;
  int samples = 0;            // per channel, written to the output span
  TMpegFormat format;
  bool formatChanged = false; // rate or channels differ from the previous frame
  bool damaged = false;       // the frame could not be decoded fully
};

// Samples one frame writes at most: 1152 per channel, two channels.
inline constexpr int kMaxFramePcm = kMaxSamplesPerFrame * 2;
inline constexpr int kEqualiserBands = 32;

struct TMpegDecoderOptions {
  // Half-rate synthesis; applies to streams opened (or rewound) after setting it.
  bool halfRate = false;
};

class TMpegDecoder {
public:
  explicit TMpegDecoder(TMpegInput& input, TMpegDecoderOptions options = {});
  TMpegDecoder(const TMpegDecoder&) = delete;
  TMpegDecoder& operator=(const TMpegDecoder&) = delete;

  // Reads and decodes the next frame into `out` (at least kMaxFramePcm values).
  // Throws EMpegDecoderException on a read error of the input.
  TDecodedFrame DecodeFrame(std::span<std::int16_t> out);

  // Resets the reading and decoding state and continues at byte `position` (0 is
  // the start; a position inside the stream resynchronises on the next header).
  bool SeekToByte(std::uint64_t position);
  void Rewind() { SeekToByte(0); }

  void SetOptions(const TMpegDecoderOptions& options) { options_ = options; }
  // 32 gains per channel applied to the subband samples before synthesis.
  void SetEqualiser(const std::array<double, kEqualiserBands>& left,
                    const std::array<double, kEqualiserBands>& right);
  void SetEqualiserEnabled(bool on) { equaliserOn_ = on; }

  std::uint64_t FramesRead() const { return reader_.FramesRead(); }
  std::uint64_t FramePosition() const { return reader_.FramePosition(); }
  std::int64_t InputSize() const { return reader_.InputSize(); }
  const TFrameHeader& Header() const { return reader_.Header(); }

private:
  TFrameReader reader_;
  TMpegDecoderOptions options_;
  TLayer3Decoder layer3_;
  TSynthesis synthesis_;
  TSubbandBlock block_{};
  TMpegFormat lastFormat_;
  bool streamStarted_ = false;
  bool equaliserOn_ = false;
  std::array<std::array<double, kEqualiserBands>, 2> gains_{};
};
