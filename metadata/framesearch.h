#pragma once
// The search for the first MPEG frame behind any leading ID3v2 tag.

#include <cstdint>

#include "metadata/bytesource.h"
#include "metadata/id3tag.h"
#include "metadata/id3v2header.h"
#include "metadata/id3v2reader.h"

// Bytes searched behind the start of the file, or behind an ID3v2 tag met on
// the way, in whole blocks of kFrameSearchBlock bytes.
inline constexpr std::uint64_t kFrameSearchWindow = 256 * 1024;
inline constexpr std::uint64_t kFrameSearchBlock = 32;

struct TFrameSearchResult {
  bool FrameFound = false;
  std::uint64_t FramePos = 0;
  bool TagFound = false;  // an ID3v2 tag was read; its record is in ID3v2
  TID3v2ReadResult ID3v2;
};

// Looks for the first sync pattern (0xFF, then a byte with the top three bits set)
// and decodes that frame into `tag`. An "ID3" signature met before it is read as
// an ID3v2 tag, and the search goes on behind the tag, for another window. A file
// that starts with "ID3" is such a tag before anything else; only the first tag
// is read. With `stopAtFormatBlock`, a tag that carries the whole format part
// ends the search without decoding a frame. Raises ETagRead like the readers.
TFrameSearchResult SearchFirstFrame(TCachedSource& source, TID3Tag& tag, bool stopAtFormatBlock,
                                    const TID3v2ReadOptions& tagOptions = {});
