/*
 * Turns a 32-bit frame header word into its decoded fields and a body length in bytes, using
 * bit-rate tables chosen by version and layer and a sample-rate table indexed by version. A
 * free-format header gets its body length and bit rate afterwards from ApplyFreeFormatLength,
 * which inverts the same length formula: it adds the padding slot back and rounds the bit rate to
 * whole kbit/s.
 */
#include "codec/mpeg/frame_header.h"

namespace {

// Bit rates in kbit/s by layer (ISO/IEC 11172-3, 2.4.2.3); ISO/IEC 13818-3 for the lower
// sampling frequencies (Layer I, and Layers II/III share one row).
constexpr int kBitrateMpeg1[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
constexpr int kBitrateLsf[2][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr int kSampleRates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

}  // namespace

bool DecodeFrameHeader(std::uint32_t h, TFrameHeader& out) {
  if (!IsAcceptableHeader(h)) return false;
  const bool ext = (h >> 20) & 1u;
  const bool v1 = (h >> 19) & 1u;
  if (!ext && v1) return false;  // version code 01 is reserved
  TFrameHeader f;
  f.word = h;
  // Bit 19 set is MPEG-1; otherwise bit 20 separates MPEG-2 (set) from MPEG-2.5.
  f.version = v1 ? TMpegVersion::Mpeg1 : (ext ? TMpegVersion::Mpeg2 : TMpegVersion::Mpeg25);
  f.layer = 4 - static_cast<int>((h >> 17) & 3u);
  f.crc = ((h >> 16) & 1u) == 0;
  f.bitrateIndex = static_cast<int>((h >> 12) & 15u);
  f.freeFormat = f.bitrateIndex == 0;
  const int srIndex = static_cast<int>((h >> 10) & 3u);
  // Each version takes three consecutive entries of kSampleRates: MPEG-2 with sample-rate index 1
  // gives 3 + 1 = 4, which is 24000 Hz.
  f.rateIndex = srIndex + (f.version == TMpegVersion::Mpeg1 ? 0
                           : f.version == TMpegVersion::Mpeg2 ? 3 : 6);
  f.sampleRate = kSampleRates[f.rateIndex];
  f.padding = static_cast<int>((h >> 9) & 1u);
  f.mode = static_cast<int>((h >> 6) & 3u);
  f.modeExtension = static_cast<int>((h >> 4) & 3u);
  f.emphasis = static_cast<int>(h & 3u);
  f.channels = f.mode == 3 ? 1 : 2;
  if (f.version == TMpegVersion::Mpeg1) {
    f.bitrate = kBitrateMpeg1[f.layer - 1][f.bitrateIndex];
  } else {
    f.bitrate = kBitrateLsf[f.layer == 1 ? 0 : 1][f.bitrateIndex];
  }
  const int b = f.bitrate, r = f.sampleRate, p = f.padding;
  switch (f.layer) {
    case 1:
      f.bodyLength = (b * 12000 / r + p) * 4 - 4;
      f.samplesPerFrame = 384;
      break;
    case 2:
      f.bodyLength = b * 144000 / r + p - 4;
      f.samplesPerFrame = 1152;
      break;
    default:
      // 128 kbit/s at 44100 Hz, MPEG-1, no padding: 18432000 / 44100 truncates to 417 bytes, body
      // 413. At the lower frequencies the divisor doubles, which halves the frame.
      f.bodyLength = b * 144000 / (f.Lsf() ? r * 2 : r) + p - 4;
      f.samplesPerFrame = f.Lsf() ? 576 : 1152;
      break;
  }
  // With bit rate 0 the formulas give p - 4 or less; zero marks the length as unknown.
  if (f.freeFormat) f.bodyLength = 0;
  out = f;
  return true;
}

namespace {

// Bytes per frame = coefficient * bit rate (kbit/s) / sample rate (ISO/IEC 11172-3
// 2.4.3.1; halved for Layer III at the lower sampling frequencies).
int FrameCoefficient(const TFrameHeader& h) {
  if (h.layer == 1) return 12000 * 4;
  return h.layer == 3 && h.Lsf() ? 72000 : 144000;
}

int PaddingSlotBytes(const TFrameHeader& h) { return h.layer == 1 ? 4 : 1; }

}  // namespace

int UnpaddedFrameBytes(const TFrameHeader& header) {
  return header.bodyLength + 4 - header.padding * PaddingSlotBytes(header);
}

bool ApplyFreeFormatLength(TFrameHeader& header, int unpaddedBytes) {
  // Adds the padding slot back, the inverse of UnpaddedFrameBytes.
  const int body = unpaddedBytes - 4 + header.padding * PaddingSlotBytes(header);
  if (unpaddedBytes <= 4 || body > kMaxFrameBody) return false;
  header.bodyLength = body;
  // The nearest whole kbit/s: Layer II picks its allocation table by it.
  const long long scaled = static_cast<long long>(unpaddedBytes) * header.sampleRate;
  const int c = FrameCoefficient(header);
  // Rounds to nearest: 417 bytes at 44100 Hz gives (18389700 + 72000) / 144000 = 128.
  header.bitrate = static_cast<int>((scaled + c / 2) / c);
  return true;
}
