#pragma once
// Writes a song's tag texts and the program's own values into the header of a
// WMA (ASF) file: the Content Description and the Extended Content Description
// objects are rebuilt; every other object and every foreign descriptor is kept
// byte for byte, and the audio data is never changed.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/asfinfo.h"
#include "metadata/id3tag.h"

// Padding given to a header that has to be rewritten, so that later saves fit
// in place.
inline constexpr std::uint64_t kASFRewritePadding = 4096;

// Appends one Extended Content Description descriptor: name length in bytes
// (with the terminating 0), the name in UTF-16, the value type, the value length
// and the value. Strings are UTF-16 with a terminating 0 (type 0), cut at a
// character so that they fit the 16-bit length.
void WriteASFString(std::vector<std::uint8_t>& descriptors, std::string_view name, std::string_view value);
// Numbers of `width` 2 (WORD), 4 (DWORD) or 8 (QWORD) bytes; any other width raises
// EASFError(BadParameter, "Interner Fehler: SaveContentInt: Ungültige Parameter").
void WriteASFNumber(std::vector<std::uint8_t>& descriptors, std::string_view name, int width, std::uint64_t value);

// The header object `oldHeader` (all of it) rebuilt with the values of `tag`;
// the header size field is set, no padding is added and old Padding objects are
// dropped. Raises EASFError (BadObject, ObjectTooLarge).
std::vector<std::uint8_t> RebuildASFHeader(std::span<const std::uint8_t> oldHeader, const TID3Tag& tag);

class TFileHandle;

// The header a save gives a WMA file: in place (exactly the old size, the rest
// of the room a Padding object) or, when it does not fit, a new one with
// kASFRewritePadding of room, so that the data behind it has to move.
struct TASFHeaderPlan {
  bool IsASF = false;  // false: the file does not begin with an ASF header
  bool InPlace = false;
  std::uint64_t OldHeaderSize = 0;
  std::vector<std::uint8_t> Header;
};
// Raises EASFError for a damaged or too large header, or a read failure.
TASFHeaderPlan PlanASFHeader(const TFileHandle& file, std::uint64_t length, const TID3Tag& tag);
// When the File Properties object gives `oldLength` as the file's size, it gets `newLength`.
void SetASFFileSize(std::vector<std::uint8_t>& header, std::uint64_t oldLength, std::uint64_t newLength);

// Points at which a test can make a save fail (the callback throws).
enum class TASFWriteStage {
  HeaderBuilt,  // before anything is written
  TempCreated,  // the new file exists beside the old one
  Copying,      // after each block of the audio data copied
  Synced        // the new file is complete, before it replaces the old one
};
using TASFWriteFault = std::function<void(TASFWriteStage)>;

struct TASFWriteResult {
  bool Written = false;  // false: the file does not begin with an ASF header (left unchanged)
  bool InPlace = false;  // the new header took the old one's room
  std::uint64_t OldHeaderSize = 0;
  std::uint64_t NewHeaderSize = 0;
};

// Writes `tag` into the header of the WMA file. A header that fits into the old
// one's room (the rest filled with a Padding object) is written in place; any
// other is written with the rest of the file into a new file beside the old one,
// which is flushed and renamed over it, so that a failure at any point leaves
// the old file as it was. An "ID32" trailer at the end is moved with the data.
// Raises EASFError.
TASFWriteResult WriteASFTag(const std::string& fileName, const TID3Tag& tag, const TASFWriteFault& fault = {});
