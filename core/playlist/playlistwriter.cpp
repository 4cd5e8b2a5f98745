// Writing playlist files in the four formats.

#include "core/database/packtag.h"
#include "core/playlist/playlistfiles.h"
#include "core/playlist/playlisttypes.h"
#include "platform/byteorder.h"
#include "toolsapi/text.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Writes a 16-bit little-endian byte count followed by the bytes of the text, after CutUtf8Bytes
// has shortened it to kMaxPlayListString.
void PutString(std::string& out, std::string_view text) {
  const std::string cut = CutUtf8Bytes(text, kMaxPlayListString);
  TByteWriter(out).LE16(static_cast<std::uint16_t>(cut.size()));
  out += cut;
}

std::string DisplayText(const TID3Tag& song) { return song.Artist + " - " + song.Title; }

// A key that begins with the marker itself is marked too, so that reading it
// back takes only the added marker away.
std::string StoredKey(std::string_view key) {
  // A key that is not valid UTF-8 also gets the marker in front, so the reader can tell raw bytes
  // from text.
  const bool raw = !IsValidUtf8(key) || (!key.empty() && key.front() == kPlayListRawKeyMarker);
  return raw ? kPlayListRawKeyMarker + std::string(key) : std::string(key);
}

// Layout: magic, LE16 version, then for each entry an LE16 key length, the key bytes, and a flag
// byte of 0 (no song) or 0xFF followed by the packed tag and six length-prefixed strings.
std::string WriteOwn(const std::vector<TPlayListWriteEntry>& entries) {
  std::string out(kPlayListMagic);
  TByteWriter(out).LE16(static_cast<std::uint16_t>(kPlayListVersion));
  for (const auto& e : entries) {
    const std::string key = StoredKey(e.Key);
    // Unlike the song texts, the key is never cut. If it is longer than kMaxPlayListString after
    // marking, the whole write stops with EPlayListException, which quotes the first 80 bytes of
    // the key.
    if (key.size() > kMaxPlayListString)
      throw EPlayListException("Der Eintrag \"" + CutUtf8Bytes(e.Key, 80) +
                               "...\" ist zu lang, um in einer PlayList gespeichert zu werden.");
    TByteWriter(out).LE16(static_cast<std::uint16_t>(key.size()));
    out += key;
    if (e.Song == nullptr) {
      out.push_back('\0');
      continue;
    }
    out.push_back('\xFF');
    TPackedTag packed{};
    PackTag(packed, *e.Song, 2);
    out.append(reinterpret_cast<const char*>(packed.data()), packed.size());
    // The song's file name is marked by the same rule as the keys.
    const std::string fileName = StoredKey(e.Song->FileName);
    // A reader must take these six strings in exactly this order.
    for (const std::string* text : {&fileName, &e.Song->Title, &e.Song->Artist, &e.Song->Album,
                                    &e.Song->Comment, &e.Song->FormatText})
      PutString(out, *text);
  }
  return out;
}

std::string WriteM3U(const std::vector<TPlayListWriteEntry>& entries) {
  std::string out = "#EXTM3U";
  out += kLineEnd;
  for (const auto& e : entries) {
    // M3U, PLS and plain output skip entries with an empty Path; only the own format keeps them.
    if (e.Path.empty()) continue;
    if (e.Song != nullptr) {
      // For example, Length 215, Artist "A" and Title "B" give "#EXTINF:215,A - B".
      out += "#EXTINF:" + std::to_string(e.Song->Length) + "," + DisplayText(*e.Song);
      out += kLineEnd;
    }
    out += e.Path;
    out += kLineEnd;
  }
  return out;
}

std::string WritePLS(const std::vector<TPlayListWriteEntry>& entries) {
  std::string out = "[playlist]";
  out += kLineEnd;
  int n = 0;
  for (const auto& e : entries) {
    if (e.Path.empty()) continue;
    // Only written entries are counted, so skipped ones leave no gaps and NumberOfEntries equals
    // the last number used.
    const std::string number = std::to_string(++n);
    out += "File" + number + "=" + e.Path;
    out += kLineEnd;
    if (e.Song != nullptr) {
      out += "Title" + number + "=" + DisplayText(*e.Song);
      out += kLineEnd;
      out += "Length" + number + "=" + std::to_string(e.Song->Length);
      out += kLineEnd;
    }
  }
  out += "NumberOfEntries=" + std::to_string(n);
  out += kLineEnd;
  out += "Version=2";
  out += kLineEnd;
  return out;
}

std::string WritePlain(const std::vector<TPlayListWriteEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    if (e.Path.empty()) continue;
    out += e.Path;
    out += kLineEnd;
  }
  return out;
}

}  // namespace

std::string WritePlayList(TPlayListFormat format, const std::vector<TPlayListWriteEntry>& entries) {
  switch (format) {
    case TPlayListFormat::pfOwn: return WriteOwn(entries);
    case TPlayListFormat::pfM3U: return WriteM3U(entries);
    case TPlayListFormat::pfPLS: return WritePLS(entries);
    case TPlayListFormat::pfPlain: return WritePlain(entries);
  }
  // Reached only for a format value outside the four cases; the result is an empty string.
  return {};
}
