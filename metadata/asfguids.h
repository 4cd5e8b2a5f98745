#pragma once
// ASF object and type identifiers (ASF specification, section 10), as stored in
// the file: the first three groups little-endian.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/hexdigits.h"

using TASFGuid = std::array<std::uint8_t, 16>;

namespace asfguid_detail {
constexpr std::uint8_t Byte(const char* s, int i) {
  return static_cast<std::uint8_t>(HexDigitValue(s[i]) << 4 | HexDigitValue(s[i + 1]));
}
}  // namespace asfguid_detail

// From the text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
constexpr TASFGuid MakeASFGuid(const char* s) {
  using asfguid_detail::Byte;
  return {Byte(s, 6),  Byte(s, 4),  Byte(s, 2),  Byte(s, 0),  Byte(s, 11), Byte(s, 9),  Byte(s, 16), Byte(s, 14),
          Byte(s, 19), Byte(s, 21), Byte(s, 24), Byte(s, 26), Byte(s, 28), Byte(s, 30), Byte(s, 32), Byte(s, 34)};
}

inline constexpr TASFGuid kASFHeaderObject = MakeASFGuid("75B22630-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr TASFGuid kASFDataObject = MakeASFGuid("75B22636-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr TASFGuid kASFFileProperties = MakeASFGuid("8CABDCA1-A947-11CF-8EE4-00C00C205365");
inline constexpr TASFGuid kASFStreamProperties = MakeASFGuid("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
inline constexpr TASFGuid kASFHeaderExtension = MakeASFGuid("5FBF03B5-A92E-11CF-8EE3-00C00C205365");
inline constexpr TASFGuid kASFCodecList = MakeASFGuid("86D15240-311D-11D0-A3A4-00A0C90348F6");
inline constexpr TASFGuid kASFScriptCommand = MakeASFGuid("1EFB1A30-0B62-11D0-A39B-00A0C90348F6");
inline constexpr TASFGuid kASFMarker = MakeASFGuid("F487CD01-A951-11CF-8EE6-00C00C205365");
inline constexpr TASFGuid kASFBitrateMutualExclusion = MakeASFGuid("D6E229DC-35DA-11D1-9034-00A0C90349BE");
inline constexpr TASFGuid kASFErrorCorrection = MakeASFGuid("75B22635-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr TASFGuid kASFContentDescription = MakeASFGuid("75B22633-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr TASFGuid kASFExtendedContentDescription = MakeASFGuid("D2D0A440-E307-11D2-97F0-00A0C95EA850");
inline constexpr TASFGuid kASFStreamBitrateProperties = MakeASFGuid("7BF875CE-468D-11D1-8D82-006097C9A2B2");
inline constexpr TASFGuid kASFPadding = MakeASFGuid("1806D474-CADF-4509-A4BA-9AABCB96AAE8");
inline constexpr TASFGuid kASFAudioMedia = MakeASFGuid("F8699E40-5B4D-11CF-A8FD-00805F5C442B");
inline constexpr TASFGuid kASFAudioSpread = MakeASFGuid("BFC3CD50-618F-11CF-8BB2-00AA00B4E220");
inline constexpr TASFGuid kASFNoErrorCorrection = MakeASFGuid("20FB5700-5B55-11CF-A8FD-00805F5C442B");

// Object header: identifier and 64-bit size (the size includes the header).
inline constexpr std::size_t kASFObjectHeaderSize = 24;
// Header object: object header, 32-bit object count, two reserved bytes.
inline constexpr std::size_t kASFHeaderObjectSize = 30;

// "{75B22630-668E-11CF-A6D9-00AA0062CE6C}"
std::string ASFGuidToStr(const TASFGuid& guid);
// The name of a known stream, error-correction or object type, else the text form.
std::string ASFGuidName(const TASFGuid& guid);
