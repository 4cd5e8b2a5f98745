/*
 * Reads and writes the fixed 128-byte ID3v1 layout. Reading cuts each field at its first zero
 * byte, drops a UTF-8 sequence cut off by the field's end, then decodes and trims it. Writing
 * converts texts to Windows-1252 and copies at most the field width into a zero-filled buffer.
 * RemoveID3Tag truncates only after finding the signature 128 bytes before the end.
 */
#include "metadata/id3v1.h"

#include <algorithm>
#include <cstring>

#include "toolsapi/text.h"

namespace {

// Byte offsets inside the tag: 3 skips the signature, and the v1.1 marker and track take the last
// two bytes of the 30-byte comment at 97 (125 and 126).
constexpr std::size_t kTitleOffset = 3, kArtistOffset = 33, kAlbumOffset = 63, kYearOffset = 93,
                      kCommentOffset = 97, kTrackMarkerOffset = 125, kTrackOffset = 126, kGenreOffset = 127;
constexpr std::size_t kTextWidth = 30, kYearWidth = 4, kCommentWidthV11 = 28;

// Taggers that write UTF-8 into ID3v1 cut a full field by bytes, often inside a
// character. Such a field is UTF-8 without its incomplete last sequence.
std::string_view DropCutUtf8Tail(std::string_view raw) {
  if (IsValidUtf8(raw)) return raw;
  // Looks back at most three bytes, the most a cut four-byte sequence leaves, and never over the
  // whole field.
  for (std::size_t cut = 1; cut <= 3 && cut < raw.size(); ++cut) {
    const auto lead = static_cast<unsigned char>(raw[raw.size() - cut]);
    if (lead < 0xC0) continue;  // a continuation byte: look further back
    const std::string_view head = raw.substr(0, raw.size() - cut);
    // The lead byte gives the sequence length; fewer bytes than that from the lead on mean a cut.
    // Example: a field ending in E2 82 skips 82 at cut 1, then finds lead E2 at cut 2 with need 3,
    // so both bytes are dropped.
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A pure-ASCII head is not taken as proof of UTF-8, so an ASCII field ending in one high byte,
    // such as a Windows-1252 letter, is kept whole.
    if (cut < need && IsValidUtf8(head) && !IsAscii(head)) return head;
    break;
  }
  return raw;
}

// The field up to its first 0 byte, decoded and trimmed.
std::string Field(std::span<const std::uint8_t, kID3v1Size> bytes, std::size_t offset, std::size_t width) {
  const auto field = bytes.subspan(offset, width);
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  std::string_view raw(reinterpret_cast<const char*>(field.data()),
                       static_cast<std::size_t>(end - field.begin()));
  // Only a field that filled its whole width without a 0 can have been cut inside a character.
  if (raw.size() == width) raw = DropCutUtf8Tail(raw);
  return Trim(DecodeStored8Bit(raw));
}

void PutField(std::array<std::uint8_t, kID3v1Size>& out, std::size_t offset, std::size_t width,
              const std::string& utf8) {
  // Windows-1252 has one byte per character, so a byte cut is a character cut.
  const std::string encoded = Utf8ToCodePage(utf8, TLegacyCodePage::cp1252, '?');
  // The buffer is zero-filled, so a shorter text ends in 0 bytes and a longer one is cut at the
  // field width.
  std::memcpy(out.data() + offset, encoded.data(), std::min(width, encoded.size()));
}

}  // namespace

bool HasID3v1Signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 'T' && bytes[1] == 'A' && bytes[2] == 'G';
}

bool ReadID3v1(std::span<const std::uint8_t, kID3v1Size> bytes, TID3Tag& tag) {
  ZeroID3Tag(true, tag, 0);
  tag.Title = Field(bytes, kTitleOffset, kTextWidth);
  tag.Artist = Field(bytes, kArtistOffset, kTextWidth);
  tag.Album = Field(bytes, kAlbumOffset, kTextWidth);
  tag.Year = Field(bytes, kYearOffset, kYearWidth);
  tag.Comment = Field(bytes, kCommentOffset, kTextWidth);
  // ID3v1.1: a 0 at 125 followed by a non-zero byte is a track number.
  tag.Track = bytes[kTrackMarkerOffset] == 0 && bytes[kTrackOffset] != 0 ? bytes[kTrackOffset] : 0;
  tag.Genre = bytes[kGenreOffset];
  // The result reports only whether the texts are usable; the tag is filled either way.
  return !tag.Title.empty() && !tag.Artist.empty();
}

bool ReadID3v1(TByteSource& source, std::uint64_t position, TID3Tag& tag) {
  std::array<std::uint8_t, kID3v1Size> bytes{};
  ReadExact(source, position, bytes);
  return ReadID3v1(std::span<const std::uint8_t, kID3v1Size>(bytes), tag);
}

std::array<std::uint8_t, kID3v1Size> EncodeID3v1(const TID3Tag& tag) {
  std::array<std::uint8_t, kID3v1Size> out{};
  out[0] = 'T';
  out[1] = 'A';
  out[2] = 'G';
  PutField(out, kTitleOffset, kTextWidth, tag.Title);
  PutField(out, kArtistOffset, kTextWidth, tag.Artist);
  PutField(out, kAlbumOffset, kTextWidth, tag.Album);
  PutField(out, kYearOffset, kYearWidth, tag.Year);
  // A track forces v1.1: the comment shrinks to 28 bytes, leaving byte 125 at 0 as the marker the
  // reader checks.
  if (tag.Track > 0) {
    PutField(out, kCommentOffset, kCommentWidthV11, tag.Comment);
    out[kTrackOffset] = tag.Track;
  } else {
    PutField(out, kCommentOffset, kTextWidth, tag.Comment);
  }
  out[kGenreOffset] = tag.Genre;
  return out;
}

bool WriteID3v1(const TFileHandle& file, std::uint64_t position, const TID3Tag& tag) {
  const auto bytes = EncodeID3v1(tag);
  return file.WriteAt(position, bytes);
}

bool RemoveID3Tag(const std::string& fileName, bool removeV1, bool removeV2) {
  if (!removeV1 && !removeV2) return true;
  TFileHandle file;
  if (!file.Open(fileName, TFileHandle::TMode::ReadWrite)) return false;
  // With only removeV2, the file is opened read-write and nothing else happens, so the result says
  // whether it could be opened.
  if (!removeV1) return true;
  const std::int64_t size = file.Size();
  // A file shorter than a tag cannot hold one and counts as success; a negative size counts as a
  // failure.
  if (size < static_cast<std::int64_t>(kID3v1Size)) return size >= 0;
  std::array<std::uint8_t, 3> signature{};
  const std::uint64_t tagPos = static_cast<std::uint64_t>(size) - kID3v1Size;
  if (file.ReadAt(tagPos, signature) != 3) return false;
  // Without the signature there is no tag to remove, which counts as success.
  if (!HasID3v1Signature(signature)) return true;
  return file.Truncate(tagPos);
}
