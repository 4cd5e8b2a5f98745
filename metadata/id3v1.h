#pragma once
// The 128-byte ID3v1 (and v1.1) tag at the end of a file.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "metadata/bytesource.h"
#include "metadata/filehandle.h"
#include "metadata/id3tag.h"

inline constexpr std::size_t kID3v1Size = 128;

// True when the bytes start with the "TAG" signature.
bool HasID3v1Signature(std::span<const std::uint8_t> bytes);

// Resets `tag` (ZeroID3Tag(true)) and fills Title, Artist, Album, Year, Comment,
// Track and Genre from the 128 tag bytes. Texts are decoded as stored 8-bit text.
// Returns true when Title and Artist are both non-empty.
bool ReadID3v1(std::span<const std::uint8_t, kID3v1Size> bytes, TID3Tag& tag);
// The same for the tag at `position` of a source; raises ETagRead when fewer than
// 128 bytes are there.
bool ReadID3v1(TByteSource& source, std::uint64_t position, TID3Tag& tag);

// The 128 bytes of an ID3v1.1 tag for `tag`: texts in Windows-1252 ("?" for
// characters it lacks), cut to their field's character count.
std::array<std::uint8_t, kID3v1Size> EncodeID3v1(const TID3Tag& tag);
// Writes EncodeID3v1(tag) at `position`; false on a write error.
bool WriteID3v1(const TFileHandle& file, std::uint64_t position, const TID3Tag& tag);

// With removeV1, cuts a trailing ID3v1 tag off the file. removeV2 changes nothing.
// Returns false when the file could not be opened or changed.
bool RemoveID3Tag(const std::string& fileName, bool removeV1, bool removeV2);
