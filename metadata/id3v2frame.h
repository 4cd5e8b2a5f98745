#pragma once
// ID3v2 frames: headers of the three versions, identifiers, text encodings.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Largest frame and tag the writer accepts from an existing tag.
inline constexpr std::uint32_t kMaxID3v2UpdateSize = 5 * 1024 * 1024;

// Frame flags (second flag byte) of ID3v2.3 and ID3v2.4.
inline constexpr std::uint8_t kV23FrameCompressed = 0x80;
inline constexpr std::uint8_t kV23FrameEncrypted = 0x40;
inline constexpr std::uint8_t kV23FrameGrouped = 0x20;
inline constexpr std::uint8_t kV24FrameGrouped = 0x40;
inline constexpr std::uint8_t kV24FrameCompressed = 0x08;
inline constexpr std::uint8_t kV24FrameEncrypted = 0x04;
inline constexpr std::uint8_t kV24FrameUnsync = 0x02;
inline constexpr std::uint8_t kV24FrameDataLength = 0x01;

struct TID3v2FrameHeader {
  std::string Id;           // four characters; ID3v2.2 names are mapped (empty when unknown)
  std::string RawId;        // as stored (three characters in ID3v2.2)
  std::uint32_t Size = 0;   // data bytes behind the header
  std::uint8_t StatusFlags = 0;
  std::uint8_t FormatFlags = 0;
};

// Bytes of a frame header: 6 in ID3v2.2, else 10.
constexpr std::size_t FrameHeaderSize(int majorVersion) { return majorVersion == 2 ? 6 : 10; }

// True when the identifier is made of "A".."Z" and "0".."9" only (anything else
// is padding or damage and ends a frame walk).
bool IsValidFrameId(std::span<const std::uint8_t> id);

// Reads a frame header of the version; nullopt for padding or a bad identifier.
// ID3v2.4 sizes are 7-bit coded.
std::optional<TID3v2FrameHeader> ParseFrameHeader(std::span<const std::uint8_t> bytes, int majorVersion);

// The ID3v2.3 identifier of an ID3v2.2 frame, or empty.
std::string_view MapID3v22FrameId(std::string_view id);

// The frame data after undoing the per-frame transforms of ID3v2.4 (grouping
// byte, data length indicator, unsynchronisation) and ID3v2.3 (grouping,
// encryption byte). False when the data is compressed or encrypted and cannot be
// interpreted.
bool PlainFrameData(const TID3v2FrameHeader& header, int majorVersion, bool tagUnsync,
                    std::vector<std::uint8_t>& data);

// Text in an ID3v2 encoding: 0 ISO-8859-1 (stored 8-bit text), 1 UTF-16 with
// byte-order mark, 2 UTF-16BE, 3 UTF-8. `bytes` ends at the terminator.
std::string DecodeID3v2Text(std::uint8_t encoding, std::span<const std::uint8_t> bytes);
// Bytes up to the encoding's terminator (0, or 00 00 at an even offset for
// UTF-16); `rest` gets the bytes behind the terminator.
std::span<const std::uint8_t> UntilTerminator(std::uint8_t encoding, std::span<const std::uint8_t> bytes,
                                              std::span<const std::uint8_t>* rest = nullptr);
// A text frame body (encoding byte, text): its first text.
std::string TextFrameValue(std::span<const std::uint8_t> body);

// Encoding 0 when ISO-8859-1 holds the text, else 1 (UTF-16 with byte-order
// mark); the text bytes of that encoding, with a terminator when asked.
std::uint8_t ChooseTextEncoding(std::string_view utf8);
void AppendEncodedText(std::vector<std::uint8_t>& out, std::uint8_t encoding, std::string_view utf8,
                       bool terminate);
