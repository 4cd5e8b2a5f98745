/*
 * Turns the numeric format fields of a TID3Tag into display text and parses a year text into a
 * number. The functions are independent of each other, and only FormatFromExtension changes its
 * argument, setting FormatText.
 */
#include "metadata/textforms.h"

#include <charconv>
#include <cstdio>

#include "toolsapi/paths.h"
#include "toolsapi/text.h"

std::string BitrateToStr(int kbit) {
  return (kbit == 0 ? std::string("???") : std::to_string(kbit)) + " KBit/s";
}

// The common rates have fixed texts that drop digits, so 11025 gives "11 kHz" and 22050 gives "22
// kHz". Any other rate gets two decimals: 12000 gives "12.00 kHz".
std::string SampleRateToStr(int hz) {
  switch (hz) {
    case 0: return "?? kHz";
    case 8000: return "8 kHz";
    case 11025: return "11 kHz";
    case 16000: return "16 kHz";
    case 22050: return "22 kHz";
    case 24000: return "24 kHz";
    case 32000: return "32 kHz";
    case 44100: return "44.1 kHz";
    case 48000: return "48 kHz";
    default: break;
  }
  // Always a full stop, whatever the locale.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, hz / 1000.0, std::chars_format::fixed, 2);
  // A conversion that does not fit the buffer falls back to the unknown text.
  if (ec != std::errc()) return "?? kHz";
  return std::string(buf, end) + " kHz";
}

std::string ChannelModeToStr(int mode) {
  switch (mode) {
    case 1: return "Mono";
    case 2: return "Stereo";
    case 3: return "Joint Stereo";
    case 4: return "2 Channels";
    case 5: return "4 Channels";
    case 6: return "6 Channels";
    case 7: return "8 Channels";
    default: return "Mono/Stereo";
  }
}

// Only 1, 3 and 4 have texts; 0, 2 and every other value give "Unbekannt".
std::string EmphasisToStr(int emphasis) {
  switch (emphasis) {
    case 1: return "Keine";
    case 3: return "50/15 microsec";
    case 4: return "CITT j.17";
    default: return "Unbekannt";
  }
}

// Each set flag appends its text plus ", " and the last separator is cut. No flags give "", and
// two flags give "Private, Original".
std::string MpegFlagsToStr(const TID3Tag& tag) {
  std::string text;
  if (tag.PrivateBit) text += "Private, ";
  if (tag.CRCProtected) text += "Error P. (CRC), ";
  if (tag.Copyrighted) text += "Copyrighted, ";
  if (tag.Original) text += "Original, ";
  if (!text.empty()) text.resize(text.size() - 2);
  return text;
}

// Without fixFormat, under a minute shows seconds only ("59 s"); fixFormat turns that into "0:59".
// From 3600 seconds on, hours come first: 3725 gives "1:02:05".
std::string LenthToStr(std::int64_t seconds, bool fixFormat) {
  char buf[64];
  if (seconds < 60 && !fixFormat) {
    std::snprintf(buf, sizeof buf, "%lld s", static_cast<long long>(seconds));
  } else if (seconds >= 3600) {
    std::snprintf(buf, sizeof buf, "%lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%.2lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return buf;
}

// A leading '+' is accepted, and any character left after the digits gives 0, so "2003-05" gives
// 0. Examples: "5" gives 2005, "85" gives 1985, and "1999", "0" and "99" stay as they are.
int YearToInt(std::string_view text) {
  const std::string trimmed = Trim(text);
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  if (begin != end && *begin == '+') ++begin;
  int value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || begin == end) return 0;
  if (value >= 1 && value <= 20) return value + 2000;
  if (value >= 21 && value <= 98) return value + 1900;
  return value;
}

void FormatFromExtension(TID3Tag& tag) {
  const std::string ext = ExtractFileExtLower(tag.FileName);
  if (ext == ".wav") tag.FormatText = "Wave";
  else if (ext == ".wma") tag.FormatText = "Windows Media Audio";
  else if (ext == ".voc") tag.FormatText = "VOC Soundfile";
  else if (ext == ".avi") tag.FormatText = "Video (AVI)";
  else if (ext == ".mpg" || ext == ".mpeg") tag.FormatText = "Video (MPG)";
  else if (ext == ".mid") tag.FormatText = "Midi Soundfile";
  else if (ext == ".mod") tag.FormatText = "MOD Soundfile";
}
