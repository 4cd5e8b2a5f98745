#pragma once
// Layout constants of the database file ".mxdb".
//
//   0 "MXDB By Zub"  11 major  12 minor  13 song count (u32)  17 zlib stream:
//   folders (count; 260-byte texts), artists and albums (count; 512-byte text +
//   i32 count), years and lengths (count; 128-byte text + i32 count), main-genre
//   counts (count; i32 each), songs (39-byte packed record + six texts, each u32
//   length + bytes: FileName, Title, Artist, Album, Comment, FormatText).
// Versions 1.0 to 1.2 (read only) hold fixed-size song entries; 1.0 and 1.1 have
// no overview lists.

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::string_view kDatabaseMagic = "MXDB By Zub";
inline constexpr std::size_t kDatabaseHeaderSize = 17;
inline constexpr std::int64_t kSongCountOffset = 13;
// A new database file gets these permissions (a replaced one keeps its own).
inline constexpr unsigned kDatabaseFileMode = 0644;

inline constexpr std::size_t kFolderTextWidth = 260;
inline constexpr std::size_t kNameOverviewTextWidth = 512;   // artists, albums
inline constexpr std::size_t kGroupOverviewTextWidth = 128;  // years, lengths
inline constexpr std::uint32_t kWrittenGenreCount = 20;
// Every text of a song entry is at most this long, on reading and on writing.
inline constexpr std::uint32_t kMaxSongTextLength = 65535;
// File names are bytes. A key that is not valid UTF-8 (a Latin-1 or Shift-JIS
// name, a broken one) is stored as this byte followed by the key's bytes as they
// are, and read back to exactly those bytes; any other key is stored as it is.
// Names from the Windows era never begin with a control character, so their
// files still read by the text rule (UTF-8, else the legacy code page).
inline constexpr char kRawKeyMarker = '\x01';

inline constexpr std::size_t kLegacyEntrySize10 = 1297;
inline constexpr std::size_t kLegacyEntrySize11 = 1337;
inline constexpr std::size_t kLegacyNameWidth = 261;
inline constexpr std::size_t kLegacyLengthOffset = 1287;
inline constexpr std::size_t kLegacyMainGenreOffset = 1289;
inline constexpr std::size_t kLegacyPreviewPosOffset = 1291;
inline constexpr std::size_t kLegacyPlayCountOffset = 1293;
inline constexpr std::size_t kLegacyAddTimeOffset = 1297;
inline constexpr std::size_t kLegacyFlagsOffset = 1305;
inline constexpr std::uint16_t kLegacyNoPreviewPos = 4095;

// Songs are reported to the progress display every this many.
inline constexpr int kProgressStep = 50;

// Bounds what a song count from the file may make the reader reserve: deflate
// expands at most about 1032:1, and a song entry takes at least 63 bytes.
inline constexpr std::uint64_t kMaxInflateRatio = 1032;
inline constexpr std::uint64_t kMinSongEntrySize = 39 + 6 * 4;

inline constexpr const char* kDatabaseFilter = "Melvox DataBases|*.mxdb|Alle Dateien|*.*";
inline constexpr const char* kDatabaseExtension = ".mxdb";
