// Reading playlist files: format detection and the four readers.

#include <algorithm>
#include <charconv>
#include <map>
#include <sys/stat.h>

#include "core/database/packtag.h"
#include "core/playlist/playlistfiles.h"
#include "core/playlist/playlisttypes.h"
#include "platform/bytecursor.h"
#include "toolsapi/paths.h"
#include "toolsapi/streams.h"
#include "toolsapi/text.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kM3UHeader = "#EXTM3U";
constexpr std::string_view kPlsSection = "[playlist";
constexpr int kRecordStrings = 6;

[[noreturn]] void Truncated() {
  throw EReadError("Lesefehler: Das Ende der Daten wurde vorzeitig erreicht");
}

std::string ReadAllBytes(TStream& stream) {
  stream.SetPosition(0);
  const std::int64_t size = stream.Size();
  if (size > kMaxPlayListBytes)
    throw EPlayListException("Die PlayList ist zu groß (mehr als " +
                             std::to_string(kMaxPlayListBytes >> 20) + " MiB).");
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t n = stream.Read(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

// Lines split at CR, LF or CR LF; a line break at the very end opens no further line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// The first line without its line break, and where the text after it starts.
std::string_view FirstLine(std::string_view text, std::size_t& rest) {
  const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
  rest = end;
  if (rest < text.size() && text[rest] == '\r') ++rest;
  if (rest < text.size() && text[rest] == '\n') ++rest;
  return text.substr(0, end);
}

void ReadPlain(std::string_view text, const std::string& dir, const TPlayListAppend& append) {
  for (std::string_view line : SplitLines(text)) append(MakeAbsoluteName(line, dir), nullptr);
}

void ReadM3U(std::string_view body, const std::string& dir, const TPlayListAppend& append) {
  for (std::string_view line : SplitLines(body)) {
    // "#EXTINF:" carries the display text; other "#" lines are comments or
    // directives of other players ("#EXTVLCOPT:", "#PLAYLIST:"), never songs.
    if (line.starts_with('#')) continue;
    append(MakeAbsoluteName(line, dir), nullptr);
  }
}

std::string_view TrimBlanks(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

// The value of an INI line: trimmed, with one pair of enclosing quotes removed
// (as the Windows profile functions read it).
std::string_view IniValue(std::string_view value) {
  value = TrimBlanks(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

// A decimal number as the profile functions read it: leading digits, 0 without any.
std::int64_t IniInt(std::string_view value) {
  bool negative = false;
  if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  std::int64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') break;
    n = std::min<std::int64_t>(n * 10 + (c - '0'), 0x7FFFFFFF);
  }
  return negative ? -n : n;
}

// "File" + a decimal number without leading zeros; 0 when the key is not one.
std::int64_t FileKeyNumber(std::string_view key) {
  if (key.size() < 5 || !StartsTextI(key, "file") || key[4] == '0') return 0;
  std::int64_t k = 0;
  const auto [end, ec] = std::from_chars(key.data() + 4, key.data() + key.size(), k);
  if (ec != std::errc() || end != key.data() + key.size()) return 0;
  return k;
}

void ReadPLS(std::string_view text, const std::string& dir, const TPlayListAppend& append) {
  bool inSection = false;
  std::int64_t count = -1;
  std::map<std::int64_t, std::string_view> files;  // first occurrence of each number
  for (std::string_view line : SplitLines(text)) {
    line = TrimBlanks(line);
    if (line.starts_with('[')) {
      const std::size_t close = line.find(']');
      inSection = close != std::string_view::npos && SameTextI(line.substr(1, close - 1), "playlist");
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!inSection || eq == std::string_view::npos || line.starts_with(';')) continue;
    const std::string_view key = TrimBlanks(line.substr(0, eq));
    const std::string_view value = IniValue(line.substr(eq + 1));
    if (SameTextI(key, "NumberOfEntries")) {
      if (count < 0) count = IniInt(value);
    } else if (const std::int64_t k = FileKeyNumber(key); k > 0) {
      files.emplace(k, value);
    }
  }
  for (const auto& [k, value] : files) {
    if (k > count) break;
    if (!value.empty()) append(MakeAbsoluteName(value, dir), nullptr);
  }
}

std::uint16_t LE16(TByteCursor& cursor) {
  if (cursor.Remaining() < 2) Truncated();
  return cursor.LE16();
}

std::string Stored(std::span<const std::uint8_t> bytes) {
  return DecodeStored8Bit(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string LengthString(TByteCursor& cursor) {
  const std::uint16_t n = LE16(cursor);
  if (cursor.Remaining() < n) Truncated();
  return Stored(cursor.Bytes(n));
}

// A key: marked raw bytes stay as they are.
std::string KeyString(TByteCursor& cursor) {
  const std::uint16_t n = LE16(cursor);
  if (cursor.Remaining() < n) Truncated();
  const auto bytes = cursor.Bytes(n);
  if (!bytes.empty() && bytes.front() == static_cast<std::uint8_t>(kPlayListRawKeyMarker))
    return std::string(bytes.begin() + 1, bytes.end());
  return Stored(bytes);
}

// A text-format entry: its bytes when they are UTF-8 or name an existing file,
// else the text of a Windows-era list in the legacy code page.
std::string EntryKey(const std::string& raw) {
  if (IsValidUtf8(raw)) return raw;
  struct stat st{};
  if (::stat(raw.c_str(), &st) == 0) return raw;
  return DecodeStored8Bit(raw);
}

void ReadOwn(std::string_view bytes, const TPlayListAppend& append) {
  TByteCursor cursor({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  cursor.Skip(kPlayListMagic.size());
  if (LE16(cursor) != kPlayListVersion)
    throw EPlayListException("Diese PlayList liegt in einer unbekannten Version vor.");
  while (cursor.Remaining() > 0) {
    std::string key = KeyString(cursor);
    if (cursor.Remaining() < 1) Truncated();
    if (cursor.U8() == 0) {
      append(std::move(key), nullptr);
      continue;
    }
    if (cursor.Remaining() < kPackedTagSize) Truncated();
    TPackedTag packed;
    const auto block = cursor.Bytes(kPackedTagSize);
    std::copy(block.begin(), block.end(), packed.begin());
    auto song = std::make_unique<TID3Tag>();
    UnpackTag(*song, packed, 2);
    std::string* texts[kRecordStrings] = {&song->FileName, &song->Title,   &song->Artist,
                                          &song->Album,    &song->Comment, &song->FormatText};
    for (std::string* text : texts) *text = text == texts[0] ? KeyString(cursor) : LengthString(cursor);
    append(std::move(key), std::move(song));
  }
}

}  // namespace

TPlayListFormat PlayListFormatForFile(std::string_view fileName) {
  const std::string ext = ExtractFileExtLower(fileName);
  if (ext == ".zubpl" || ext == ".zpl") return TPlayListFormat::pfOwn;
  if (ext == ".m3u" || ext == ".extpl") return TPlayListFormat::pfM3U;
  if (ext == ".pls" || ext == ".inipl") return TPlayListFormat::pfPLS;
  return TPlayListFormat::pfPlain;
}

std::string MakeAbsoluteName(std::string_view name, std::string_view currentDir) {
  const bool driveLetter = name.size() >= 2 && name[1] == ':';
  if (name.empty() || name.front() == '/' || driveLetter) return std::string(name);
  return BSA(currentDir) + std::string(name);
}

TPlayListFormat ReadPlayList(TStream& stream, const std::string& currentDir, const TPlayListAppend& append) {
  const std::string bytes = ReadAllBytes(stream);
  std::string_view view = bytes;
  if (view.starts_with(kPlayListMagic)) {
    ReadOwn(view, append);
    return TPlayListFormat::pfOwn;
  }
  // Text formats. Editors on Linux may put a byte-order mark before UTF-8 text.
  if (view.starts_with(kUtf8Bom)) view.remove_prefix(kUtf8Bom.size());
  // Decoded entry by entry: one name in another encoding leaves the others as they are.
  const std::string_view text = view;
  const TPlayListAppend appendKey = [&append](std::string key, std::unique_ptr<TID3Tag> song) {
    append(EntryKey(key), std::move(song));
  };
  std::size_t rest = 0;
  const std::string_view first = FirstLine(text, rest);
  // The header line ends in CR LF (Windows) or a bare LF (nearly every Linux writer).
  if (SameTextI(first, kM3UHeader)) {
    ReadM3U(text.substr(rest), currentDir, appendKey);
    return TPlayListFormat::pfM3U;
  }
  if (StartsTextI(text, kPlsSection)) {
    ReadPLS(text, currentDir, appendKey);
    return TPlayListFormat::pfPLS;
  }
  ReadPlain(text, currentDir, appendKey);
  return TPlayListFormat::pfPlain;
}
