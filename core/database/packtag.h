#pragma once
// The packed song block: the fixed 39-byte little-endian form of a record's
// non-text fields, used by the database file, the playlist's own format and the
// remote control.
//
//   0 Year (u16, the text as a number)  2 Length  4 Genre  5 Bitrate  7 SampleRate
//   9 ChannelMode  10 Emphasis  11 PrivateBit  12 CRCProtected  13 Copyrighted
//  14 Original  15 Padding  16 FrameLength  18 Track  19 PlayCount (u32)
//  23 PreviewPos  25 Flags (u32)  29 MainGenre  30 HasFlag8  31 AddTime (double)

#include <array>
#include <cstddef>
#include <cstdint>

#include "metadata/id3tag.h"

inline constexpr std::size_t kPackedTagSize = 39;
using TPackedTag = std::array<std::uint8_t, kPackedTagSize>;

// Mode 0 moves Year, Genre and Track; mode 1 also Length and PlayCount (packing
// only those that are not 0); mode 2 every field. Bytes of fields a mode does not
// move stay as they are.
void PackTag(TPackedTag& packed, const TID3Tag& tag, int mode);
// The same fields back; Comment is emptied (the reader sets it from the text
// that follows). Year becomes the decimal form of the stored number.
void UnpackTag(TID3Tag& tag, const TPackedTag& packed, int mode);

// The Year text as the stored 16-bit number: 0 when it is not a number in 0..65535.
std::uint16_t PackedYear(const std::string& year);
