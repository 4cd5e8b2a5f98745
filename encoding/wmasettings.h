#pragma once
// The WMA codecs and the formats the encoder accepts for each of them.

#include <cstdint>
#include <span>
#include <string>

enum class TCodec : std::uint8_t {
  cCBRStandard, cCBRProfessional, cCBRVoice, cCBRNone, cVBRStandard, cVBRProfessional, cVBRLossless,
  cBitrateVBRStandard, cBitrateVBRProfessional, cPeakVBRStandard, cPeakVBRProfessional
};
inline constexpr int kCodecCount = 11;

// One accepted format: a bitrate entry (Quality 0) or a quality entry (Bitrate 65535).
struct TWMASettingEntry {
  std::uint16_t Bitrate;
  std::uint8_t Quality;
  std::uint8_t SampleRateKHz;
  std::uint8_t Channels;
  std::uint8_t BitDepth;
};
inline constexpr std::uint16_t kQualityEntry = 65535;

struct TCodecInfo {
  const char* ScriptCodec;  // "WMA9STD", "WMA9PRO", "WMSP9", "PCM", "WMA9LSL"
  int OnePassMode;
  int TwoPassMode;
  bool QualityForm;   // the setting names a quality, else a bit rate
  bool WithBitDepth;  // the setting ends in the bit depth
};

const TCodecInfo& CodecInfo(TCodec codec);
// The accepted formats of a codec; empty for the peak-VBR codecs.
std::span<const TWMASettingEntry> AllowedSettings(TCodec codec);
// True when the encoder of this system can make the codec's script codec.
bool EncoderCanMake(TCodec codec);
// True when an entry of the codec's list matches: a quality entry by quality or
// a bitrate entry by bit rate, with equal sample rate and channels, and equal
// bit depth for the codecs whose setting names it.
bool IsValidWMASetting(TCodec codec, std::uint16_t bitrate, std::uint8_t quality, std::uint8_t sampleRateKHz,
                       std::uint8_t channels, std::uint8_t bitDepth);
