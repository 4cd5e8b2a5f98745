#pragma once
// Playlist files: the own format (binary, keys with their song records), M3U,
// PLS and plain lists of names. Texts are written as UTF-8 with CR LF line
// ends; stored 8-bit text is read by the usual rule (UTF-8, else the legacy
// code page), so lists of the Windows-era program read correctly.
//
// Own format, all integers little-endian:
//   "ZUBPLYLST", version word 0x0100 (bytes 00 01), then until the end:
//   u16 key length, key, u8 flag (0 = plain entry, else a record follows),
//   [39-byte packed song block, six u16-length strings: FileName, Title,
//    Artist, Album, Comment, FormatText].

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/id3tag.h"

class TStream;

enum class TPlayListFormat { pfOwn, pfM3U, pfPLS, pfPlain };

inline constexpr std::string_view kPlayListMagic = "ZUBPLYLST";
inline constexpr std::uint16_t kPlayListVersion = 0x0100;
// A list is read whole into memory; larger streams are refused.
inline constexpr std::int64_t kMaxPlayListBytes = std::int64_t{256} << 20;
// Every length field of the own format is 16 bits wide.
inline constexpr std::size_t kMaxPlayListString = 0xFFFF;
// File names are bytes. In the own format a key that is not valid UTF-8 is
// stored as this byte and the key's bytes as they are (Windows-era lists never
// hold a control character in a name). In the text formats such a key is
// written as its bytes; reading keeps the bytes of an entry that names an
// existing file and decodes any other by the text rule.
inline constexpr char kPlayListRawKeyMarker = '\x01';

inline constexpr const char* kPlayListFilter =
    "Alle PlayLists|*.zubpl;*.zpl;*.m3u;*.extpl;*.pl;*.txtpl;*.pls;*.inipl|Zub Playlist|*.zubpl;*.zpl|"
    "M3U PlayLists|*.m3u;*.extpl|PL PlayLists|*.pl;*.txtpl|PLS PlayLists|*.pls;*.inipl|Alle Dateien|*.*";
inline constexpr const char* kPlayListDefaultExt = "zubpl";

// The format written for a file name, by its extension (lower-cased).
TPlayListFormat PlayListFormatForFile(std::string_view fileName);

// A name read from a list, made absolute: a relative name gets `currentDir`
// (with a trailing "/") in front. Names beginning with "/", names with a drive
// letter (from Windows lists) and the empty name stay as they are.
std::string MakeAbsoluteName(std::string_view name, std::string_view currentDir);

// Receives each entry read, in order. `song` is null for an entry without a record.
using TPlayListAppend = std::function<void(std::string key, std::unique_ptr<TID3Tag> song)>;

// Detects the format from the first bytes and reads the entries from the
// stream's start. Entries read before a failure have been appended. Throws
// EPlayListException for an unknown own-format version or an oversized
// stream, EReadError for a truncated own-format file.
TPlayListFormat ReadPlayList(TStream& stream, const std::string& currentDir, const TPlayListAppend& append);

// One entry to write: its key and record (may be null) for the own format,
// the resolved file name for the others (an empty name is left out there).
struct TPlayListWriteEntry {
  std::string_view Key;
  const TID3Tag* Song = nullptr;
  std::string Path;
};

// The file's bytes. Throws EPlayListException for a key longer than 65535 bytes;
// record texts that long are cut at a character boundary.
std::string WritePlayList(TPlayListFormat format, const std::vector<TPlayListWriteEntry>& entries);
