#pragma once
// Tags that other programs put into a WAVE file: an ID3v2 tag in an "id3 " (or
// "ID3 ") chunk and the texts of a LIST chunk of form "INFO".

#include <optional>

#include "metadata/bytesource.h"
#include "metadata/id3tag.h"
#include "metadata/id3v2reader.h"

// Bytes of a LIST/INFO chunk that are read; a larger one is not looked at.
inline constexpr std::uint64_t kMaxWaveInfoListSize = 1024 * 1024;

struct TWaveTags {
  std::optional<TID3v2ReadResult> ID3v2;  // the tag of the "id3 " chunk
  // INAM, IART, IPRD, ICRD, ICMT, IGNR and ITRK as Title, Artist, Album, Year,
  // Comment, Genre and Track.
  std::optional<TID3Tag> Info;
};

// Looks for both inside the RIFF form "WAVE" of `source`. Never raises for what
// the chunks hold; a chunk walk that meets damage ends without the rest.
TWaveTags ReadWaveTags(TByteSource& source, const TID3v2ReadOptions& options = {});
