#pragma once
// Text forms of the format fields, as shown in lists and used by name patterns.

#include <cstdint>
#include <string>
#include <string_view>

#include "metadata/id3tag.h"

std::string BitrateToStr(int kbit);                // "128 KBit/s", 0 "??? KBit/s"
std::string SampleRateToStr(int hz);               // "44.1 kHz", 0 "?? kHz"
std::string ChannelModeToStr(int mode);            // %CHANNELS%
std::string EmphasisToStr(int emphasis);           // %EMPHASIS%
std::string MpegFlagsToStr(const TID3Tag& tag);    // %ID3FLAGS%, e.g. "Private, Original"
std::string LenthToStr(std::int64_t seconds, bool fixFormat);  // "59 s", "0:59", "1:02:05"
// The year text as a number; two-digit years 1..20 and 21..98 get their century;
// not a number gives 0.
int YearToInt(std::string_view text);
// For files without an MPEG frame: FormatText from the file name's extension;
// unknown extensions leave it unchanged.
void FormatFromExtension(TID3Tag& tag);
