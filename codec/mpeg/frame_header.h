#pragma once
// The 32-bit MPEG audio frame header: acceptance test, field decoding, frame length.

#include <cstdint>

enum class TMpegVersion : std::uint8_t { Mpeg1, Mpeg2, Mpeg25 };

struct TFrameHeader {
  std::uint32_t word = 0;
  TMpegVersion version = TMpegVersion::Mpeg1;
  int layer = 0;             // 1..3
  bool crc = false;          // a 16-bit CRC follows the header
  int bitrateIndex = 0;
  int bitrate = 0;           // kbit/s
  int rateIndex = 0;         // 0..8: 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000
  int sampleRate = 0;        // Hz
  int padding = 0;
  int mode = 0;              // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int modeExtension = 0;
  int emphasis = 0;
  int channels = 0;
  int bodyLength = 0;        // bytes after the four header bytes
  int samplesPerFrame = 0;   // per channel
  // Bit-rate index 0: the frame length is not in the header; it follows from the
  // distance to the next header of the stream (see ApplyFreeFormatLength).
  bool freeFormat = false;

  bool Lsf() const { return version != TMpegVersion::Mpeg1; }
};

// Largest body any acceptable header describes: Layer II, MPEG-2.5, 160 kbit/s at
// 8000 Hz with padding (144000 * 160 / 8000 + 1 - 4).
inline constexpr int kMaxFrameBody = 2877;
inline constexpr int kMaxSamplesPerFrame = 1152;

// The header acceptance test: 11 sync bits, a layer, a usable bit-rate index and
// sample-rate index. MPEG-1 Layer I without CRC begins with 16 one bits and is a
// valid header like any other.
constexpr bool IsAcceptableHeader(std::uint32_t h) {
  return h >= 0xFFE00000u && ((h >> 17) & 3u) != 0 && ((h >> 12) & 15u) != 15 &&
         ((h >> 10) & 3u) != 3;
}

// Header bits that stay the same from frame to frame of a free-format stream:
// sync, version, layer, bit-rate index (0) and sample-rate index.
inline constexpr std::uint32_t kFreeFormatKeyMask = 0xFFFEFC00u;

// Decodes an acceptable header; false for the reserved version code 01. A
// free-format header (bit-rate index 0) decodes with `freeFormat` set, bit rate
// and body length 0, until ApplyFreeFormatLength gives them.
bool DecodeFrameHeader(std::uint32_t h, TFrameHeader& out);

// Bytes of a frame without its padding slot, header included.
int UnpaddedFrameBytes(const TFrameHeader& header);

// Gives a free-format header its body length from the stream's unpadded frame
// size (header included) and the bit rate that size stands for. False when the
// size is outside what a frame buffer holds.
bool ApplyFreeFormatLength(TFrameHeader& header, int unpaddedBytes);
