/*
 * Builds ID3v2 tag bytes: the program's own set of frames, a new version 2.3 tag, and an update
 * that copies the frames of other programs from an old tag before adding the program's own. Each
 * tag starts with a 10-byte header whose size field HeaderBytes leaves at zero. FinishID3v2 fills
 * it in and must run after all frames and padding are in place. UpdateID3v2 parses the old header,
 * undoes unsynchronisation of the whole tag, skips an extended header and walks the frames. It
 * drops the frames the program writes again and converts ID3v2.2 frames where their layout allows,
 * and the old TRCK total is carried into the new TRCK.
 */
#include "metadata/id3v2writer.h"

#include <algorithm>
#include <array>
#include <string>

#include "metadata/genres.h"
#include "metadata/id3v2comment.h"
#include "metadata/id3v2frame.h"
#include "metadata/id3v2header.h"
#include "metadata/id3v2ownframe.h"
#include "metadata/id3v2reader.h"
#include "platform/byteorder.h"
#include "toolsapi/text.h"

namespace {

constexpr std::string_view kPrivateOwner = "Melvox";

// Writes a 10-byte frame header, then the body. An identifier shorter than four bytes leaves the
// rest of the header's identifier field zero. ID3v2.4 stores the size 7-bit coded, earlier
// versions as plain big-endian 32 bits.
void AppendFrame(TTagBytes& out, std::string_view id, std::span<const std::uint8_t> body, int version,
                 std::uint8_t statusFlags = 0, std::uint8_t formatFlags = 0) {
  std::array<std::uint8_t, 10> header{};
  std::copy(id.begin(), id.end(), header.begin());
  const auto size = static_cast<std::uint32_t>(body.size());
  if (version >= 4) PutSyncsafe32(header.data() + 4, size);
  else StoreBE32(header.data() + 4, size);
  header[8] = statusFlags;
  header[9] = formatFlags;
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), body.begin(), body.end());
}

void AppendTextFrame(TTagBytes& out, std::string_view id, std::string_view text, int version) {
  TTagBytes body;
  // The encoding is chosen from the text and written as the first body byte. The last argument of
  // AppendEncodedText is true for a field that another field follows, and false for a frame's last
  // field.
  const std::uint8_t encoding = ChooseTextEncoding(text);
  body.push_back(encoding);
  AppendEncodedText(body, encoding, text, false);
  AppendFrame(out, id, body, version);
}

TTagBytes HeaderBytes(std::uint8_t major, std::uint8_t revision, std::uint8_t flags) {
  // The four size bytes stay zero until FinishID3v2 fills them in.
  return {'I', 'D', '3', major, revision, flags, 0, 0, 0, 0};
}

// The old total is added as "/n" only when it is all digits, shorter than ten characters so stoul
// cannot overflow, and not smaller than the track. Example: track 3 with total "12" gives "3/12",
// but with total "2" it gives "3".
std::string TrackText(const TID3Tag& tag, std::string_view totalTracks) {
  std::string text = std::to_string(tag.Track);
  const std::string total = Trim(totalTracks);
  if (!total.empty() && total.size() < 10 && std::all_of(total.begin(), total.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      tag.Track <= std::stoul(total))
    text += "/" + total;
  return text;
}

// Frames the program writes itself; an old one is replaced, not kept.
bool IsProgramFrame(std::string_view id, std::span<const std::uint8_t> data, bool plain, int version) {
  static constexpr std::array<std::string_view, 11> kIds = {"XZUB", "TIT2", "TPE1", "TALB", "TYER", "TFLT",
                                                            "TLEN", "TCON", "PCNT", "TRCK", "WXXX"};
  if (std::find(kIds.begin(), kIds.end(), id) != kIds.end()) return true;
  // TDRC counts as the program's only in ID3v2.4, where the year is written there; in older tags
  // it is kept.
  if (version >= 4 && id == "TDRC") return true;
  // COMM and PRIV are judged by their content, which is only readable when the frame data is
  // plain.
  if (!plain) return false;
  if (id == "COMM") {
    // Only the comment proper; comments with a description belong to other programs.
    if (data.size() < 4) return true;
    // data[0] is the encoding and bytes 1 to 3 the language; an empty description marks the
    // comment proper.
    return UntilTerminator(data[0], data.subspan(4)).empty();
  }
  if (id == "PRIV") {
    const std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
    // A PRIV with no zero byte at all, or whose text before the first zero is exactly
    // kPrivateOwner, is the program's.
    return raw.find('\0') == std::string_view::npos ||
           (raw.size() > kPrivateOwner.size() && raw.substr(0, kPrivateOwner.size()) == kPrivateOwner &&
            raw[kPrivateOwner.size()] == '\0');
  }
  return false;
}

// ID3v2.2 frames whose data reads the same in ID3v2.3 (ID3v2.3 informal standard, appendix).
bool SameLayoutInV23(std::string_view id) {
  if (id.empty()) return false;
  if (id[0] == 'T' || id[0] == 'W') return true;
  static constexpr std::array<std::string_view, 5> kIds = {"USLT", "UFID", "POPM", "GEOB", "IPLS"};
  return std::find(kIds.begin(), kIds.end(), id) != kIds.end();
}

// The PIC frame of ID3v2.2 as APIC: a MIME type instead of the three-letter format.
TTagBytes PictureToApic(std::span<const std::uint8_t> pic) {
  // Needs at least four bytes, which the caller checks. The encoding byte is kept, and the
  // three-letter format becomes a lowercase "image/..." text ended by a zero. The picture type,
  // description and data then follow unchanged. Example: "JPG" gives "image/jpeg" and "PNG" gives
  // "image/png".
  TTagBytes out = {pic[0]};
  std::string format = LowerCase(std::string(pic.begin() + 1, pic.begin() + 4));
  if (format == "jpg") format = "jpeg";
  const std::string mime = "image/" + format;
  out.insert(out.end(), mime.begin(), mime.end());
  out.push_back(0);
  out.insert(out.end(), pic.begin() + 4, pic.end());
  return out;
}

}  // namespace

// Frames are written in a fixed order. COMM is always written, even for an empty comment. PRIV is
// written only when the comment holds the private marker, and WXXX only when SplitComment found a
// URL.
void WriteID3v2Frames(TTagBytes& out, const TID3Tag& tag, std::string_view totalTracks, int majorVersion) {
  const int v = majorVersion;
  AppendTextFrame(out, "TIT2", tag.Title, v);
  AppendTextFrame(out, "TPE1", tag.Artist, v);
  AppendTextFrame(out, "TALB", tag.Album, v);
  // ID3v2.4 has no TYER: the year is a recording time there (an empty one is no valid time).
  if (v < 4) AppendTextFrame(out, "TYER", tag.Year, v);
  else if (!tag.Year.empty()) AppendTextFrame(out, "TDRC", tag.Year, v);

  const TSplitComment comment = SplitComment(tag.Comment);
  {
    TTagBytes body;
    const std::uint8_t encoding = ChooseTextEncoding(comment.Text);
    body.push_back(encoding);
    body.insert(body.end(), {0, 0, 0});  // no language: the program's own comment
    // An empty, terminated description, so that IsProgramFrame knows this frame as the comment
    // proper on the next update.
    AppendEncodedText(body, encoding, "", true);
    AppendEncodedText(body, encoding, comment.Text, false);
    AppendFrame(out, "COMM", body, v);
  }
  if (tag.Comment.find(kPrivateMarker) != std::string::npos) {
    TTagBytes body(kPrivateOwner.begin(), kPrivateOwner.end());
    body.push_back(0);
    body.insert(body.end(), comment.Private.begin(), comment.Private.end());
    AppendFrame(out, "PRIV", body, v);
  }
  if (comment.HasUrl) {
    TTagBytes body;
    const std::uint8_t encoding = ChooseTextEncoding(comment.UrlDescription);
    body.push_back(encoding);
    AppendEncodedText(body, encoding, comment.UrlDescription, true);
    // The URL is always written in encoding 0, whatever the description's encoding, just as the
    // report reads WXXX.
    AppendEncodedText(body, 0, comment.Url, false);
    AppendFrame(out, "WXXX", body, v);
  }
  AppendTextFrame(out, "TFLT", FormatTextToFileType(tag.FormatText), v);
  // Stored in milliseconds, widened first so the product cannot overflow. Example: a Length of 185
  // gives "185000".
  AppendTextFrame(out, "TLEN", std::to_string(std::uint64_t{tag.Length} * 1000), v);
  // Written as "(n)name". Example: genre 17 gives "(17)" followed by the main-genre name, plus "
  // (RX)" when HasFlag8 is set; ParseGenreText reads that back as remix.
  std::string genre = "(" + std::to_string(tag.Genre) + ")" + MainGenreName(tag.MainGenre);
  if (tag.HasFlag8) genre += " (RX)";
  AppendTextFrame(out, "TCON", genre, v);
  AppendTextFrame(out, "TRCK", TrackText(tag, totalTracks), v);
  // The program's counter: least significant byte first (the reverse of the standard's order).
  std::array<std::uint8_t, 4> count{};
  // The play count is cut to 32 bits.
  StoreLE32(count.data(), static_cast<std::uint32_t>(tag.PlayCount));
  AppendFrame(out, "PCNT", count, v);
  AppendFrame(out, kOwnFrameId, EncodeOwnFrame(tag), v);
}

void FinishID3v2(TTagBytes& out, std::uint32_t extra) {
  // The stored size leaves out the 10-byte header; `extra` adds bytes beyond out.size(). `out`
  // must already begin with a header.
  PutSyncsafe32(out.data() + 6, static_cast<std::uint32_t>(out.size() - kID3v2HeaderSize + extra));
}

TTagBytes NewID3v2Tag(const TID3Tag& tag) {
  TTagBytes out = HeaderBytes(3, 0, 0);
  WriteID3v2Frames(out, tag, {}, 3);
  FinishID3v2(out, 0);
  return out;
}

void PadID3v2(TTagBytes& out, std::size_t totalSize) {
  // Never shrinks: a tag at or above totalSize keeps its length, and the header size is written
  // again in either case.
  if (out.size() < totalSize) out.resize(totalSize, 0);
  FinishID3v2(out, 0);
}

std::optional<TTagBytes> UpdateID3v2(std::span<const std::uint8_t> oldTag, const TID3Tag& tag, bool dropOldFrames) {
  const auto header = ParseID3v2Header(oldTag);
  // The whole old tag must lie within oldTag and within the update limit, else no update is made.
  if (!header || header->Size > kMaxID3v2UpdateSize || oldTag.size() < kID3v2HeaderSize + header->Size)
    return std::nullopt;
  const int version = header->MajorVersion;
  if (version < 2 || version > 4) return std::nullopt;
  // With dropOldFrames even the version is given up: the result is a new 2.3 tag.
  if (dropOldFrames) return NewID3v2Tag(tag);

  std::vector<std::uint8_t> body(oldTag.begin() + kID3v2HeaderSize,
                                 oldTag.begin() + static_cast<std::ptrdiff_t>(kID3v2HeaderSize + header->Size));
  const bool tagUnsync = (header->Flags & kID3v2FlagUnsync) != 0;
  // Before ID3v2.4 unsynchronisation covers the whole tag: undone here, the new tag is written without it.
  if (tagUnsync && version <= 3) body = UndoUnsynchronisation(body);

  std::size_t pos = 0;
  if (version >= 3 && (header->Flags & kID3v2FlagExtended) && body.size() >= 4) {
    // Skips an extended header. In 2.3 its big-endian size leaves out its own four bytes, in 2.4
    // its syncsafe size includes them. Example: a 2.3 size of 6 makes the frames start at 10.
    pos = version == 3 ? 4 + std::size_t{LoadBE32(body.data())} : std::size_t{GetSyncsafe32(body.data())};
  }
  // An ID3v2.2 tag is written anew as ID3v2.3: its three-letter frames cannot stand beside ours.
  const int outVersion = version == 2 ? 3 : version;
  // The unsync, extended-header and footer flags are cleared because none of them is written; a
  // 2.2 tag's flags are not carried over at all.
  std::uint8_t flags = header->Flags & ~(kID3v2FlagUnsync | kID3v2FlagExtended | kID3v2FlagFooter);
  if (version == 2) flags = 0;
  TTagBytes out = HeaderBytes(static_cast<std::uint8_t>(outVersion), version == 2 ? 0 : header->Revision, flags);

  std::string totalTracks;
  const std::size_t headerSize = FrameHeaderSize(version);
  // The loop stops at padding, at a frame claiming more bytes than remain, or when fewer bytes
  // than a frame header are left; nothing after that point is copied.
  while (pos < body.size() && body.size() - pos >= headerSize) {
    const auto frame = ParseFrameHeader(std::span(body).subspan(pos, headerSize), version);
    if (!frame) break;  // padding
    const std::size_t dataStart = pos + headerSize;
    // An oversized frame makes the whole update fail, rather than copying part of the tag.
    if (frame->Size > kMaxID3v2UpdateSize) return std::nullopt;
    if (frame->Size > body.size() - dataStart) break;  // damaged: nothing after it can be read
    const auto raw = std::span<const std::uint8_t>(body).subspan(dataStart, frame->Size);
    pos = dataStart + frame->Size;
    std::vector<std::uint8_t> data(raw.begin(), raw.end());
    // `data` gets the frame's content in readable form when `plain` is true, while `raw` keeps the
    // bytes as stored for copying.
    const bool plain = PlainFrameData(*frame, version, tagUnsync, data);
    // The old total is taken before the program's TRCK is dropped. For example, "5/12" keeps "12"
    // for TrackText.
    if (frame->Id == "TRCK" && plain) {
      const std::string text = TextFrameValue(data);
      const std::size_t slash = text.find('/');
      if (slash != std::string::npos) totalTracks = text.substr(slash + 1);
    }
    if (frame->Id.empty() || IsProgramFrame(frame->Id, data, plain, version)) continue;
    if (version == 2) {
      // In the conversion, frames that are not plain are dropped, and so are frames without a
      // matching ID3v2.3 layout.
      if (!plain) continue;
      // The identifiers are compared in their four-letter form, the form in which the ID3v2.2
      // picture frame arrives here as APIC.
      if (frame->Id == "APIC" && data.size() >= 4) AppendFrame(out, "APIC", PictureToApic(data), 3);
      else if (SameLayoutInV23(frame->Id)) AppendFrame(out, frame->Id, data, 3);
      continue;
    }
    // Frames that carry their own unsync flag are not changed by this branch; they are copied
    // below as stored, with their flags.
    if (version >= 4 && tagUnsync && !(frame->FormatFlags & kV24FrameUnsync)) {
      // The header flag alone made this frame unsynchronised; without the flag it is kept in plain form.
      AppendFrame(out, frame->Id, UndoUnsynchronisation(raw), version, frame->StatusFlags, frame->FormatFlags);
      continue;
    }
    // Copied byte for byte with the original status and format flags.
    AppendFrame(out, frame->Id, raw, version, frame->StatusFlags, frame->FormatFlags);
  }
  // The program's frames always come after the copied ones, in the output version.
  WriteID3v2Frames(out, tag, totalTracks, outVersion);
  FinishID3v2(out, 0);
  return out;
}
