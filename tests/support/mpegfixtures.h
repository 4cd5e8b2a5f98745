#pragma once
// Builders for crafted MPEG audio files: frame headers, frame runs, ID3v1 and
// ID3v2 tags, Xing and VBRI frames.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "metadata/bytesource.h"
#include "metadata/id3tag.h"
#include "metadata/readid3tag.h"

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

// version bits: 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5; layer bits: 1 III, 2 II, 3 I.
struct THeader {
  int Version = 3;
  int Layer = 1;
  int BitrateIndex = 9;  // 128 kbit/s for MPEG 1 Layer III
  int RateIndex = 0;
  bool Padding = false;
  bool Crc = false;
  int Mode = 1;  // 0 stereo, 1 joint, 2 dual, 3 mono
  bool Private = false, Copyright = false, Original = false;
  int Emphasis = 0;
};

inline std::array<std::uint8_t, 4> HeaderBytes(const THeader& h) {
  return {0xFF,
          static_cast<std::uint8_t>(0xE0 | (h.Version << 3) | (h.Layer << 1) | (h.Crc ? 0 : 1)),
          static_cast<std::uint8_t>((h.BitrateIndex << 4) | (h.RateIndex << 2) | (h.Padding ? 2 : 0) |
                                    (h.Private ? 1 : 0)),
          static_cast<std::uint8_t>((h.Mode << 6) | (h.Copyright ? 8 : 0) | (h.Original ? 4 : 0) | h.Emphasis)};
}

// `count` frames of `frameLength` bytes, each starting with the header; the rest
// of each frame is a non-zero filler without sync patterns.
inline Bytes Frames(const THeader& h, std::size_t frameLength, std::size_t count) {
  Bytes out;
  const auto header = HeaderBytes(h);
  for (std::size_t i = 0; i < count; ++i) {
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), frameLength - 4, 0x55);
  }
  return out;
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
inline void PutBE32(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}

// An ID3v2.3 tag of the given frames (id + body), padded with `padding` zeros.
struct TFrame {
  std::string Id;
  Bytes Body;
};
inline Bytes ID3v2Tag(const std::vector<TFrame>& frames, std::size_t padding = 0, int major = 3,
                      std::uint8_t flags = 0) {
  Bytes body;
  for (const auto& f : frames) {
    body.insert(body.end(), f.Id.begin(), f.Id.end());
    const auto n = static_cast<std::uint32_t>(f.Body.size());
    body.push_back(static_cast<std::uint8_t>(n >> 24));
    body.push_back(static_cast<std::uint8_t>(n >> 16));
    body.push_back(static_cast<std::uint8_t>(n >> 8));
    body.push_back(static_cast<std::uint8_t>(n));
    body.push_back(0);
    body.push_back(0);
    Append(body, f.Body);
  }
  body.insert(body.end(), padding, 0);
  const auto size = static_cast<std::uint32_t>(body.size());
  Bytes tag = {'I', 'D', '3', static_cast<std::uint8_t>(major), 0, flags,
               static_cast<std::uint8_t>((size >> 21) & 0x7F), static_cast<std::uint8_t>((size >> 14) & 0x7F),
               static_cast<std::uint8_t>((size >> 7) & 0x7F), static_cast<std::uint8_t>(size & 0x7F)};
  Append(tag, body);
  return tag;
}

// A text frame body in ISO-8859-1 (encoding 0).
inline Bytes Latin1(const std::string& text) {
  Bytes b(text.size() + 1, 0);
  for (std::size_t i = 0; i < text.size(); ++i) b[i + 1] = static_cast<std::uint8_t>(text[i]);
  return b;
}

// A text frame body in UTF-16 with byte-order mark FF FE (encoding 1).
inline Bytes Utf16Text(const std::string& ascii) {
  Bytes b = {1, 0xFF, 0xFE};
  for (char c : ascii) {
    b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(0);
  }
  return b;
}

inline Bytes ID3v1(const std::string& title, const std::string& artist, const std::string& album,
                   const std::string& year, const std::string& comment, int track, int genre) {
  Bytes b(128, 0);
  b[0] = 'T', b[1] = 'A', b[2] = 'G';
  auto put = [&](std::size_t at, const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < s.size() && i < width; ++i) b[at + i] = static_cast<std::uint8_t>(s[i]);
  };
  put(3, title, 30);
  put(33, artist, 30);
  put(63, album, 30);
  put(93, year, 4);
  put(97, comment, track > 0 ? 28 : 30);
  if (track > 0) b[126] = static_cast<std::uint8_t>(track);
  b[127] = static_cast<std::uint8_t>(genre);
  return b;
}

// Reads crafted bytes as the file `name`.
inline TID3Tag ReadBytes(const Bytes& bytes, const std::string& name = "/music/Folder/file.mp3",
                         TReadID3TagOptions options = {}) {
  TMemorySource source(bytes);
  TID3Tag tag;
  ReadID3TagFromSource(source, name, tag, options);
  return tag;
}

}  // namespace fixtures
