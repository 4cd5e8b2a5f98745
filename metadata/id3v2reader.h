#pragma once
// The ID3v2 reader: versions 2.2, 2.3 and 2.4 into a TID3Tag.

#include <cstdint>

#include "metadata/bytesource.h"
#include "metadata/id3tag.h"
#include "metadata/tagvalue.h"
#include "toolsapi/daycount.h"

// Bytes of a frame that is only reported (not interpreted) read for its report.
inline constexpr std::size_t kReportPeekSize = 64 * 1024;

struct TID3v2Picture;

struct TID3v2ReadOptions {
  TOnTagValue OnTagValue;  // every frame with its German description; may be empty
  double AddTime = -1;     // the caller's AddTime; -1: now
  // Receives the tag's front cover, else its first picture; untouched when it
  // has none. May be null.
  TID3v2Picture* Picture = nullptr;
};

struct TID3v2ReadResult {
  TID3Tag Tag;                       // the tag's texts and values
  bool Usable = false;               // Title and Artist both non-empty
  bool CompleteFormatBlock = false;  // the program's own frame carried the whole format part
  std::uint64_t EndPos = 0;          // first byte behind the tag
  std::uint8_t MajorVersion = 0;
  std::string TotalTracks;           // the "n" of a TRCK text "x/n"
};

// Reads the tag whose header is at `position`. Never reads or allocates beyond
// the source's end, whatever the sizes in the tag say. Raises ETagRead when the
// header itself cannot be read.
TID3v2ReadResult ReadID3v2(TByteSource& source, std::uint64_t position, const TID3v2ReadOptions& options = {});

// TCON text to an ID3v1 genre number ("(17)German Rock", "17", "Rock"); 255 when
// it names none. `remix` is set for a text that holds "(RX)".
std::uint8_t ParseGenreText(std::string_view text, bool& remix);
// TFLT text to a format text and back.
std::string FileTypeToFormatText(std::string_view fileType);
std::string FormatTextToFileType(std::string_view formatText);

