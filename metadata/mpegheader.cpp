#include "metadata/mpegheader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "platform/bytecursor.h"

thread_local TMpegDebugData TDebugData;

namespace {

enum TVersion { kMpeg1 = 0, kMpeg2 = 1, kMpeg25 = 2, kVersionUnknown = 3 };
enum TLayer { kLayerI = 0, kLayerII = 1, kLayerIII = 2, kLayerUnknown = 3 };

// kbit/s by version, layer and bitrate index. Indices 1..14: ISO/IEC 11172-3
// (MPEG 1) and ISO/IEC 13818-3 (MPEG 2, also used for 2.5). Index 0 (free
// format) and 15 (forbidden) get fixed stand-in values.
constexpr std::uint16_t kBitrates[3][3][16] = {
    {{1, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 480},
     {24, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448},
     {24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}},
    {{24, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 480},
     {16, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 448},
     {4, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 384}},
    {{24, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 480},
     {24, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 448},
     {24, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 384}},
};

constexpr std::uint16_t kSampleRates[4][4] = {
    {44100, 48000, 32000, 24000},
    {22050, 24000, 16000, 12000},
    {11025, 12000, 8000, 24000},
    {0, 0, 0, 0},
};

// Bytes per frame = C * bitrate / sample rate; samples per frame = C * 8.
constexpr int FrameCoefficient(TVersion version, TLayer layer) {
  if (layer == kLayerUnknown || version == kVersionUnknown) return 0;
  if (version == kMpeg1) return layer == kLayerI ? 48 : 144;
  return layer == kLayerI ? 24 : 72;
}

constexpr std::array<const char*, 4> kVersionTexts = {"MPEG 1.0 ", "MPEG 2.0 ", "MPEG 2.5 ", "MPEG ??? "};
constexpr std::array<const char*, 4> kLayerTexts = {"Layer I", "Layer II", "Layer III", "Layer ???"};

// Bytes of the variable-bitrate check frame read at the next frame position.
constexpr std::size_t kNextFrameProbe = 16;

template <class T>
T Clamp(double value) {
  if (!(value > 0)) return 0;
  return value >= static_cast<double>(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max()
                                                                     : static_cast<T>(value);
}
template <class T>
T Clamp(std::uint64_t value) {
  return static_cast<T>(std::min<std::uint64_t>(value, std::numeric_limits<T>::max()));
}
std::int32_t ClampDebug(std::uint64_t value) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

// Largest free-format frame looked for: 640 kbit/s of Layer II at 32 kHz.
constexpr std::size_t kMaxFreeFormatFrame = 2881;
// A free-format frame is at least a header and some side information long.
constexpr std::size_t kMinFreeFormatFrame = 12;

// Bytes from the free-format header at `position` to the next header of the
// same stream (same version, layer and sample rate, bit-rate index 0); 0 when
// there is none within the largest frame.
std::uint32_t FreeFormatFrameBytes(TByteSource& source, std::uint64_t position, std::uint64_t fileSize) {
  constexpr std::uint32_t kKeyMask = 0xFFFEFC00u;
  std::array<std::uint8_t, kMaxFreeFormatFrame + 4> window{};
  const std::size_t got = position < fileSize ? source.ReadAt(position, window) : 0;
  if (got < 4) return 0;
  const auto word = [&](std::size_t i) {
    return (std::uint32_t{window[i]} << 24) | (std::uint32_t{window[i + 1]} << 16) |
           (std::uint32_t{window[i + 2]} << 8) | window[i + 3];
  };
  const std::uint32_t key = word(0) & kKeyMask;
  for (std::size_t i = kMinFreeFormatFrame; i + 4 <= got; ++i)
    if ((word(i) & kKeyMask) == key) return static_cast<std::uint32_t>(i);
  return 0;
}

}  // namespace

void DecodeMpegHeader(TByteSource& source, std::uint64_t position, TID3Tag& tag, std::uint64_t fileSize) {
  std::array<std::uint8_t, kMpegHeaderReadSize> frame{};
  ReadExact(source, position, frame);
  TDebugData.HeaderPos = ClampDebug(position);
  const std::uint8_t b1 = frame[1], b2 = frame[2], b3 = frame[3];

  static constexpr TVersion kVersionByBits[4] = {kMpeg25, kVersionUnknown, kMpeg2, kMpeg1};
  static constexpr TLayer kLayerByBits[4] = {kLayerUnknown, kLayerIII, kLayerII, kLayerI};
  TVersion version = kVersionByBits[(b1 >> 3) & 3];
  TLayer layer = kLayerByBits[(b1 >> 1) & 3];

  if (version != kVersionUnknown && layer != kLayerUnknown) tag.Bitrate = kBitrates[version][layer][b2 >> 4];
  const int rateIndex = (b2 >> 2) & 3;
  tag.SampleRate = kSampleRates[version][rateIndex];
  if (version == kMpeg25 && rateIndex == 3) {
    // The reserved MPEG 2.5 rate index is read as 24000 Hz of an MPEG 2 Layer I stream.
    version = kMpeg2;
    layer = kLayerI;
  }

  static constexpr std::uint8_t kChannelModes[4] = {2, 3, 4, 1};
  static constexpr std::uint8_t kEmphasis[4] = {1, 3, 2, 4};
  tag.ChannelMode = kChannelModes[b3 >> 6];
  tag.PrivateBit = (b2 & 0x01) != 0;
  tag.CRCProtected = (b1 & 0x01) == 0;  // ISO/IEC 11172-3: protection_bit 0 means a CRC follows
  tag.Copyrighted = (b3 & 0x08) != 0;
  tag.Original = (b3 & 0x04) != 0;
  tag.Padding = (b2 & 0x02) != 0;
  tag.Emphasis = kEmphasis[b3 & 3];
  tag.FormatText = std::string(kVersionTexts[version]) + kLayerTexts[layer];

  const int c = FrameCoefficient(version, layer);
  const int paddingBytes = tag.Padding ? (layer == kLayerI ? 4 : 1) : 0;
  if ((b2 >> 4) == 0 && c != 0 && tag.SampleRate != 0) {
    // Free format: the bit rate follows from the distance to the next frame.
    const std::uint32_t measured = FreeFormatFrameBytes(source, position, fileSize);
    if (measured > static_cast<std::uint32_t>(paddingBytes))
      tag.Bitrate = Clamp<std::uint16_t>(std::nearbyint(static_cast<double>(measured - paddingBytes) *
                                                        tag.SampleRate / c / 1000.0));
  }
  std::uint64_t frameLength = 0;
  if (tag.SampleRate != 0 && c != 0)
    frameLength = std::uint64_t{tag.Bitrate} * static_cast<std::uint64_t>(c) * 1000 / tag.SampleRate + paddingBytes;
  tag.FrameLength = Clamp<std::uint16_t>(frameLength);
  TDebugData.FrameLength = ClampDebug(frameLength);
  // 128 bytes for an ID3v1 tag and 20 more; the 256-byte read keeps this positive.
  const std::uint64_t audioBytes = fileSize - position - 148;
  TDebugData.FrameCount = frameLength == 0 ? 0 : ClampDebug(audioBytes / frameLength);
  tag.Length = tag.Bitrate == 0 ? 0 : Clamp<std::uint16_t>(audioBytes / (std::uint64_t{tag.Bitrate} * 125));
  TDebugData.VbrQuality = 0;
  TDebugData.VbrName.clear();

  if (frameLength == 0) return;
  const std::uint64_t next = position + frameLength;
  if (!(fileSize > next + kMpegHeaderReadSize)) return;
  std::array<std::uint8_t, kNextFrameProbe> probe{};
  ReadExact(source, next, probe);
  if (!IsMpegSync(probe[0], probe[1])) return;
  if (!std::all_of(frame.begin() + 4, frame.begin() + 10, [](std::uint8_t b) { return b == 0; })) return;

  const bool mono = tag.ChannelMode == 1;
  const std::size_t t = version == kMpeg1 ? (mono ? 21 : 36) : (mono ? 13 : 21);
  TByteCursor cursor(frame);
  cursor.Seek(t);
  std::uint64_t frames = 0, bytes = 0;
  if (cursor.Match("Xing")) {
    cursor.Skip(4);  // flags: the fields are taken at fixed places
    frames = cursor.BE32();
    bytes = cursor.BE32();
    TDebugData.VbrQuality = frame[t + 119];
    TDebugData.VbrName = "Xing";
  } else if (cursor.Match("VBRI")) {
    // Fraunhofer's header: version, delay, quality, bytes, frames.
    TDebugData.VbrQuality = frame[t + 9];
    cursor.Seek(t + 10);
    bytes = cursor.BE32();
    frames = cursor.BE32();
    TDebugData.VbrName = "FhG (VBRI)";
  } else {
    return;
  }
  if (frames == 0) {
    // Some encoders leave the count 0 in an "Info" header of a stream they could
    // not seek back into: the header says nothing, the constant-bitrate figures stand.
    TDebugData.VbrQuality = 0;
    TDebugData.VbrName.clear();
    return;
  }
  if (tag.SampleRate == 0) throw ETagRead(TTagReadFailure::ZeroSampleRate, "no sample rate for VBR figures");

  TDebugData.FrameCount = ClampDebug(frames);
  // Round half to even, as the figures were always computed.
  const double vbrFrameLength =
      std::nearbyint(static_cast<double>(bytes) / static_cast<double>(frames)) + paddingBytes;
  tag.FrameLength = Clamp<std::uint16_t>(vbrFrameLength);
  TDebugData.FrameLength = Clamp<std::int32_t>(vbrFrameLength);
  tag.Length = Clamp<std::uint16_t>(std::trunc(static_cast<double>(c) * static_cast<double>(frames) * 8.0 /
                                               tag.SampleRate));
  tag.Bitrate = Clamp<std::uint16_t>(std::trunc(vbrFrameLength * tag.SampleRate / c / 1000.0));
}
