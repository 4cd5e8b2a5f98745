#pragma once
// How far an old ID3v2 tag provably reaches. A tag save overwrites only that
// region: a header's size or footer flag, or an extended header, may lie, and
// a save that believed them would overwrite the audio behind the tag.

#include <cstdint>
#include <span>

// `bytes` are the file from the tag's "ID3" on, up to its declared end and
// footer (fewer where the file or the region it may use ends). Returns the
// bytes the tag provably occupies: the header; an extended header whose size
// fits; whole frames; zero padding up to the declared end; and the footer only
// where "3DI" stands right behind that end. A tag unsynchronised as a whole
// cannot be walked frame by frame; it ends at the declared end or at the first
// MPEG sync pattern, which unsynchronisation keeps out of a tag. 0 when the
// header itself is not there.
std::uint64_t ProvenID3v2Extent(std::span<const std::uint8_t> bytes);
