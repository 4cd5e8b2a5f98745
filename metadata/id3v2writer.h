#pragma once
// The ID3v2 writer: the program's frames, a new tag, and the update of an
// existing tag that keeps the frames of other programs.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "metadata/id3tag.h"

// Padding given to a tag that is written anew, so that later saves fit in place.
inline constexpr std::size_t kID3v2Padding = 1024;

using TTagBytes = std::vector<std::uint8_t>;

// Appends the program's frames for `tag` (TIT2 .. XZUB) in the frame format of
// ID3v2.`majorVersion` (3 or 4). `totalTracks` is the "n" of an old TRCK "x/n".
void WriteID3v2Frames(TTagBytes& out, const TID3Tag& tag, std::string_view totalTracks, int majorVersion);
// Sets the header's size field to out.size() - 10 + extra (7-bit coded).
void FinishID3v2(TTagBytes& out, std::uint32_t extra);
// A version 2.3.0 tag with the program's frames, without padding.
TTagBytes NewID3v2Tag(const TID3Tag& tag);
// Appends zero padding up to `totalSize` bytes and covers it in the header size.
void PadID3v2(TTagBytes& out, std::size_t totalSize);

// The tag that replaces `oldTag` (header and body, as stored): the old header
// and every frame of other programs, then the program's frames. The version is
// kept (an ID3v2.4 tag gets ID3v2.4 frames); an ID3v2.2 tag becomes ID3v2.3
// with its convertible frames. Unsynchronisation, an extended header and a
// footer are not kept. With `dropOldFrames` only the program's frames remain.
// Nullopt for a tag or frame above 5 MiB or a version that cannot be written.
std::optional<TTagBytes> UpdateID3v2(std::span<const std::uint8_t> oldTag, const TID3Tag& tag, bool dropOldFrames);
