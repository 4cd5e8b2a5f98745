#pragma once
// The ID3v2 tag header, its size coding and unsynchronisation (ID3v2.3/2.4
// informal standards, section 3.1 and 6.1).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/byteorder.h"

inline constexpr std::size_t kID3v2HeaderSize = 10;
inline constexpr std::size_t kID3v2FooterSize = 10;
inline constexpr std::uint8_t kID3v2FlagUnsync = 0x80;
inline constexpr std::uint8_t kID3v2FlagExtended = 0x40;   // ID3v2.3/2.4; ID3v2.2: compressed tag
inline constexpr std::uint8_t kID3v2FlagFooter = 0x10;     // ID3v2.4: a copy of the header follows the tag
// A 7-bit coded size holds at most 28 bits.
inline constexpr std::uint32_t kMaxSyncsafe = (1u << 28) - 1;

struct TID3v2Header {
  std::uint8_t MajorVersion = 0;
  std::uint8_t Revision = 0;
  std::uint8_t Flags = 0;
  std::uint32_t Size = 0;  // bytes after the header, without a footer
  bool HasFooter() const { return MajorVersion >= 4 && (Flags & kID3v2FlagFooter) != 0; }
  // Header, body and footer.
  std::uint64_t TotalSize() const {
    return kID3v2HeaderSize + std::uint64_t{Size} + (HasFooter() ? kID3v2FooterSize : 0);
  }
};

// True when the bytes start with "ID3".
bool HasID3v2Signature(std::span<const std::uint8_t> bytes);
// Version, flags and the 7-bit coded size of the 10 header bytes (the signature
// is not checked); nullopt when fewer than 10 bytes are given.
std::optional<TID3v2Header> ParseID3v2Header(std::span<const std::uint8_t> bytes);
// A header a writer of the standard could have written: "ID3", version 2..4,
// revision below 0xFF, size bytes below 0x80.
bool IsPlausibleID3v2Header(std::span<const std::uint8_t> bytes);

// Four bytes of 7 bits each, most significant first; values above kMaxSyncsafe
// are cut to 28 bits.
void PutSyncsafe32(std::uint8_t* out, std::uint32_t value);
std::uint32_t GetSyncsafe32(const std::uint8_t* in);

// Undoes unsynchronisation: every 0xFF 0x00 becomes 0xFF.
std::vector<std::uint8_t> UndoUnsynchronisation(std::span<const std::uint8_t> bytes);
