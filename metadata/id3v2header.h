#pragma once
// The ID3v2 tag header and the reader entry the frame search calls.

#include <cstdint>
#include <optional>
#include <span>

#include "metadata/bytesource.h"
#include "metadata/id3tag.h"

inline constexpr std::size_t kID3v2HeaderSize = 10;
inline constexpr std::size_t kID3v2FooterSize = 10;
inline constexpr std::uint8_t kID3v2FlagFooter = 0x10;  // ID3v2.4: a copy of the header follows the tag

struct TID3v2Header {
  std::uint8_t MajorVersion = 0;
  std::uint8_t Revision = 0;
  std::uint8_t Flags = 0;
  std::uint32_t Size = 0;  // bytes after the header, without a footer
  // Header, body and footer.
  std::uint64_t TotalSize() const {
    const bool footer = MajorVersion >= 4 && (Flags & kID3v2FlagFooter) != 0;
    return kID3v2HeaderSize + std::uint64_t{Size} + (footer ? kID3v2FooterSize : 0);
  }
};

// True when the bytes start with "ID3".
bool HasID3v2Signature(std::span<const std::uint8_t> bytes);
// Version, flags and the 7-bit coded size of the 10 header bytes (the signature
// is not checked); nullopt when fewer than 10 bytes are given.
std::optional<TID3v2Header> ParseID3v2Header(std::span<const std::uint8_t> bytes);

struct TID3v2ReadResult {
  TID3Tag Tag;                       // the tag's texts and values
  bool Usable = false;               // Title and Artist both non-empty
  bool CompleteFormatBlock = false;  // the tag carried the whole format part
  std::uint64_t EndPos = 0;          // first byte behind the tag
};

// Reads the tag whose header is at `position`. The frames are not interpreted
// yet: the record stays reset and only EndPos is found. Raises ETagRead when the
// header cannot be read.
TID3v2ReadResult ReadID3v2(TByteSource& source, std::uint64_t position);
