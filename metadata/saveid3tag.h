#pragma once
// SaveID3Tag: writes a song's record into its file (WMA header, ID3v2, ID3v1).

#include <string>
#include <string_view>

#include "metadata/id3tag.h"
#include "metadata/tagfilewrite.h"
#include "metadata/tagsavefailure.h"

inline constexpr char kTagAtEndSignature[] = "ID32";
inline constexpr std::size_t kTagAtEndTrailerSize = 8;

// Writes `tag` into the file. dropOldFrames: frames of an existing ID3v2 tag
// are discarded instead of kept. atEnd: the ID3v2 tag goes to the end of the
// file, marked by the "ID32" trailer, and the ID3v1 tag is left alone; a file
// that starts with an ASF header or "RIFF" always gets its tag there. Never
// raises; false when the file could not be changed, and then it is unchanged
// (its bytes, its mode, its inode) unless the reason is RestoreFailed. Both
// parts of a save (the WMA header or the ID3v2 tag, and the ID3v1 tag or the
// tag at the end) are written together or not at all.
bool SaveID3Tag(const std::string& fileName, const TID3Tag& tag, bool dropOldFrames, bool atEnd);
// The same, with the reason for a failure in `failure` (None after a save).
bool SaveID3Tag(const std::string& fileName, const TID3Tag& tag, bool dropOldFrames, bool atEnd,
                TTagSaveFailure& failure, const TTagWriteFault& fault = {});
// The same with a fault injected at the write seam (tests).
bool SaveID3Tag(const std::string& fileName, const TID3Tag& tag, bool dropOldFrames, bool atEnd,
                const TTagWriteFault& fault);

// True for the extensions of MPEG audio files, ".mp3" and ".mp2" (any case);
// other files get their ID3v2 tag at the end.
bool IsMpegFile(std::string_view fileName);
