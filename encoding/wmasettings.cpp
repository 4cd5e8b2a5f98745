/*
 * Holds, for each WMA codec, the script codec name, the mode numbers and the setting form, plus
 * the list of sample formats the encoder accepts. CodecInfo and AllowedSettings index these by
 * TCodec. IsValidWMASetting walks a codec's list for an entry matching on quality or bit rate,
 * sample rate, channels and, where the codec's setting names it, bit depth. EncoderCanMake looks
 * only at the codec's script codec name.
 */
#include "encoding/wmasettings.h"

namespace {

// Bit rate (kbit/s, 65535 for quality entries), quality, sample rate in kHz, channels, bits.
constexpr TWMASettingEntry kCBRStandard[] = {
    {0, 0, 8, 1, 16},
    {5, 0, 8, 1, 16},
    {6, 0, 8, 1, 16},
    {8, 0, 11, 1, 16},
    {10, 0, 16, 1, 16},
    {12, 0, 8, 2, 16},
    {12, 0, 16, 1, 16},
    {16, 0, 16, 1, 16},
    {16, 0, 16, 2, 16},
    {16, 0, 22, 1, 16},
    {20, 0, 16, 2, 16},
    {20, 0, 22, 1, 16},
    {20, 0, 22, 2, 16},
    {20, 0, 32, 2, 16},
    {22, 0, 22, 2, 16},
    {24, 0, 32, 1, 16},
    {24, 0, 32, 2, 16},
    {32, 0, 22, 2, 16},
    {32, 0, 32, 1, 16},
    {32, 0, 32, 2, 16},
    {32, 0, 44, 1, 16},
    {40, 0, 32, 2, 16},
    {40, 0, 44, 2, 16},
    {48, 0, 32, 2, 16},
    {48, 0, 44, 1, 16},
    {48, 0, 44, 2, 16},
    {64, 0, 44, 2, 16},
    {64, 0, 48, 2, 16},
    {80, 0, 44, 2, 16},
    {96, 0, 44, 2, 16},
    {96, 0, 48, 2, 16},
    {128, 0, 44, 2, 16},
    {128, 0, 48, 2, 16},
    {160, 0, 44, 2, 16},
    {160, 0, 48, 2, 16},
    {192, 0, 44, 2, 16},
    {192, 0, 48, 2, 16},
    {256, 0, 44, 2, 16},
    {320, 0, 44, 2, 16}};

// Bit depth is compared for cCBRProfessional, so the 16-bit and 24-bit entries at 44 kHz stereo
// are two distinct formats; 128 at 44 kHz, 2 channels, 24 bits matches, while the same with 20
// bits does not.
constexpr TWMASettingEntry kCBRProfessional[] = {
    {128, 0, 44, 2, 16},
    {128, 0, 44, 2, 24},
    {128, 0, 48, 2, 24},
    {128, 0, 88, 2, 24},
    {128, 0, 96, 2, 24},
    {128, 0, 48, 6, 24},
    {128, 0, 96, 6, 24},
    {128, 0, 48, 8, 24},
    {192, 0, 44, 2, 16},
    {192, 0, 44, 2, 24},
    {192, 0, 48, 2, 24},
    {192, 0, 88, 2, 24},
    {192, 0, 96, 2, 24},
    {192, 0, 48, 6, 24},
    {192, 0, 96, 6, 24},
    {192, 0, 48, 8, 24},
    {256, 0, 44, 2, 16},
    {256, 0, 44, 2, 24},
    {256, 0, 48, 2, 24},
    {256, 0, 88, 2, 24},
    {256, 0, 96, 2, 24},
    {256, 0, 48, 6, 24},
    {256, 0, 96, 6, 24},
    {256, 0, 48, 8, 24},
    {384, 0, 44, 2, 16},
    {384, 0, 44, 2, 24},
    {384, 0, 48, 2, 24},
    {384, 0, 88, 2, 24},
    {384, 0, 96, 2, 24},
    {384, 0, 48, 6, 24},
    {384, 0, 96, 6, 24},
    {384, 0, 48, 8, 24},
    {440, 0, 44, 2, 16},
    {440, 0, 44, 2, 24},
    {440, 0, 48, 2, 24},
    {440, 0, 88, 2, 24},
    {440, 0, 96, 2, 24},
    {440, 0, 48, 6, 24},
    {440, 0, 96, 6, 24},
    {440, 0, 48, 8, 24},
    {640, 0, 44, 2, 16},
    {640, 0, 44, 2, 24},
    {640, 0, 48, 2, 24},
    {640, 0, 88, 2, 24},
    {640, 0, 96, 2, 24},
    {640, 0, 48, 6, 24},
    {640, 0, 96, 6, 24},
    {640, 0, 48, 8, 24},
    {768, 0, 44, 2, 16},
    {768, 0, 44, 2, 24},
    {768, 0, 48, 2, 24},
    {768, 0, 88, 2, 24},
    {768, 0, 96, 2, 24},
    {768, 0, 48, 6, 24}};

// cCBRVoice does not compare bit depth, so the 16 in each entry is never checked; bit rate, sample
// rate and channels alone decide.
constexpr TWMASettingEntry kCBRVoice[] = {
    {4, 0, 8, 1, 16},
    {5, 0, 8, 1, 16},
    {6, 0, 8, 1, 16},
    {8, 0, 8, 1, 16},
    {10, 0, 11, 1, 16},
    {16, 0, 16, 1, 16},
    {20, 0, 22, 1, 16}};

// Bitrate entries for cCBRNone, whose script codec is PCM; bit depth is not compared.
constexpr TWMASettingEntry kCBRNone[] = {
    {353, 0, 22, 1, 16},
    {706, 0, 44, 1, 16},
    {706, 0, 22, 2, 16},
    {1411, 0, 44, 2, 16}};

// Quality entries: Bitrate holds kQualityEntry, so the match compares the quality and ignores the
// requested bit rate. Quality 75 matches at 44 or 48 kHz stereo, quality 50 only at 44.
constexpr TWMASettingEntry kVBRStandard[] = {
    {65535, 10, 44, 2, 16},
    {65535, 25, 44, 2, 16},
    {65535, 50, 44, 2, 16},
    {65535, 75, 44, 2, 16},
    {65535, 90, 44, 2, 16},
    {65535, 98, 44, 2, 16},
    {65535, 75, 48, 2, 16},
    {65535, 98, 48, 2, 16}};

// Quality entries with bit depth compared; quality 98 is listed at 44, 48 and 88 kHz stereo only,
// so 98 at 96 kHz is refused.
constexpr TWMASettingEntry kVBRProfessional[] = {
    {65535, 10, 44, 2, 24},
    {65535, 10, 48, 2, 24},
    {65535, 10, 88, 2, 24},
    {65535, 10, 96, 2, 24},
    {65535, 10, 48, 6, 24},
    {65535, 10, 96, 6, 24},
    {65535, 25, 44, 2, 24},
    {65535, 25, 48, 2, 24},
    {65535, 25, 88, 2, 24},
    {65535, 25, 96, 2, 24},
    {65535, 25, 48, 6, 24},
    {65535, 25, 96, 6, 24},
    {65535, 50, 44, 2, 24},
    {65535, 50, 48, 2, 24},
    {65535, 50, 88, 2, 24},
    {65535, 50, 96, 2, 24},
    {65535, 50, 48, 6, 24},
    {65535, 50, 96, 6, 24},
    {65535, 75, 44, 2, 24},
    {65535, 75, 48, 2, 24},
    {65535, 75, 88, 2, 24},
    {65535, 75, 96, 2, 24},
    {65535, 75, 48, 6, 24},
    {65535, 75, 96, 6, 24},
    {65535, 90, 44, 2, 24},
    {65535, 90, 48, 2, 24},
    {65535, 90, 88, 2, 24},
    {65535, 90, 96, 2, 24},
    {65535, 90, 48, 6, 24},
    {65535, 90, 96, 6, 24},
    {65535, 98, 44, 2, 24},
    {65535, 98, 48, 2, 24},
    {65535, 98, 88, 2, 24}};

// Every entry has quality 100, so any other quality is refused for cVBRLossless.
constexpr TWMASettingEntry kVBRLossless[] = {
    {65535, 100, 44, 2, 16},
    {65535, 100, 44, 2, 24},
    {65535, 100, 48, 2, 24},
    {65535, 100, 88, 2, 24},
    {65535, 100, 96, 2, 24},
    {65535, 100, 48, 6, 24},
    {65535, 100, 96, 6, 24}};

// Bitrate entries for a variable-rate codec: its CodecInfo has QualityForm false, so both the
// setting text and the match use the bit rate.
constexpr TWMASettingEntry kBitrateVBRStandard[] = {
    {48, 0, 44, 2, 16},
    {64, 0, 44, 2, 16},
    {96, 0, 44, 2, 16},
    {128, 0, 44, 2, 16},
    {160, 0, 44, 2, 16},
    {192, 0, 44, 2, 16},
    {64, 0, 48, 2, 16},
    {96, 0, 48, 2, 16},
    {128, 0, 48, 2, 16},
    {192, 0, 48, 2, 16}};

// Every entry is 24-bit and bit depth is compared, so a 16-bit request is refused for
// cBitrateVBRProfessional.
constexpr TWMASettingEntry kBitrateVBRProfessional[] = {
    {128, 0, 44, 2, 24},
    {128, 0, 48, 2, 24},
    {128, 0, 88, 2, 24},
    {128, 0, 96, 2, 24},
    {128, 0, 48, 6, 24},
    {128, 0, 96, 6, 24},
    {192, 0, 44, 2, 24},
    {192, 0, 48, 2, 24},
    {192, 0, 88, 2, 24},
    {192, 0, 96, 2, 24},
    {192, 0, 48, 6, 24},
    {192, 0, 96, 6, 24},
    {256, 0, 44, 2, 24},
    {256, 0, 48, 2, 24},
    {256, 0, 88, 2, 24},
    {256, 0, 96, 2, 24},
    {256, 0, 48, 6, 24},
    {256, 0, 96, 6, 24},
    {384, 0, 44, 2, 24},
    {384, 0, 48, 2, 24},
    {384, 0, 88, 2, 24},
    {384, 0, 96, 2, 24},
    {384, 0, 48, 6, 24},
    {384, 0, 96, 6, 24},
    {440, 0, 44, 2, 24},
    {440, 0, 48, 2, 24},
    {440, 0, 88, 2, 24},
    {440, 0, 96, 2, 24},
    {440, 0, 48, 6, 24},
    {440, 0, 96, 6, 24},
    {640, 0, 44, 2, 24},
    {640, 0, 48, 2, 24},
    {640, 0, 88, 2, 24},
    {640, 0, 96, 2, 24},
    {640, 0, 48, 6, 24},
    {640, 0, 96, 6, 24},
    {768, 0, 44, 2, 24},
    {768, 0, 48, 2, 24},
    {768, 0, 88, 2, 24},
    {768, 0, 96, 2, 24},
    {768, 0, 48, 6, 24},
    {768, 0, 96, 6, 24}};

// One entry per TCodec in enumerator order, because CodecInfo indexes by the enum value: script
// codec, one-pass mode, two-pass mode, quality form, bit depth in the setting. The last two, for
// the peak-VBR codecs, have no list in AllowedSettings.
constexpr TCodecInfo kCodecs[kCodecCount] = {
    {"WMA9STD", 0, 1, false, false}, {"WMA9PRO", 0, 1, false, true}, {"WMSP9", 0, 1, false, false},
    {"PCM", 0, 1, false, false},     {"WMA9STD", 2, 2, true, false}, {"WMA9PRO", 2, 2, true, true},
    {"WMA9LSL", 2, 2, true, true},   {"WMA9STD", 3, 3, false, false}, {"WMA9PRO", 3, 3, false, true},
    {"WMA9STD", 4, 4, false, false}, {"WMA9PRO", 4, 4, false, true}};

}  // namespace

// The modulo keeps any value inside the 11 entries; a raw value of 12 would read entry 1.
const TCodecInfo& CodecInfo(TCodec codec) { return kCodecs[static_cast<int>(codec) % kCodecCount]; }

// Each array converts to a span over its full length.
std::span<const TWMASettingEntry> AllowedSettings(TCodec codec) {
  switch (codec) {
    case TCodec::cCBRStandard: return kCBRStandard;
    case TCodec::cCBRProfessional: return kCBRProfessional;
    case TCodec::cCBRVoice: return kCBRVoice;
    case TCodec::cCBRNone: return kCBRNone;
    case TCodec::cVBRStandard: return kVBRStandard;
    case TCodec::cVBRProfessional: return kVBRProfessional;
    case TCodec::cVBRLossless: return kVBRLossless;
    case TCodec::cBitrateVBRStandard: return kBitrateVBRStandard;
    case TCodec::cBitrateVBRProfessional: return kBitrateVBRProfessional;
    // cPeakVBRStandard, cPeakVBRProfessional and any other value get an empty span, so
    // IsValidWMASetting is false for them.
    default: return {};
  }
}

bool EncoderCanMake(TCodec codec) {
  // Copied into a std::string so that == compares the text rather than pointers.
  const std::string script = CodecInfo(codec).ScriptCodec;
  // True for the five codecs whose entry names WMA9STD or PCM: cCBRStandard, cCBRNone,
  // cVBRStandard, cBitrateVBRStandard and cPeakVBRStandard.
  return script == "WMA9STD" || script == "PCM";
}

bool IsValidWMASetting(TCodec codec, std::uint16_t bitrate, std::uint8_t quality, std::uint8_t sampleRateKHz,
                       std::uint8_t channels, std::uint8_t bitDepth) {
  const TCodecInfo& info = CodecInfo(codec);
  for (const TWMASettingEntry& e : AllowedSettings(codec)) {
    // A quality entry matches by quality alone, a bitrate entry by bit rate alone; cVBRStandard
    // with quality 90 at 44 kHz stereo matches whatever bit rate is passed.
    const bool value = e.Bitrate == kQualityEntry ? e.Quality == quality : e.Bitrate == bitrate;
    // Bit depth counts only when the codec's setting text carries it, in line with SettingText.
    if (value && e.SampleRateKHz == sampleRateKHz && e.Channels == channels &&
        (!info.WithBitDepth || e.BitDepth == bitDepth))
      return true;
  }
  return false;
}
