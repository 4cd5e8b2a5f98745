/*
 * Rewrites the tag part of an ASF header and saves it back to the file. PlanASFHeader reads the
 * whole header object and hands it to Rebuild. Rebuild walks the child objects: it rebuilds the
 * Content Description and Extended Content Description, copies every other object, and drops
 * Padding objects while noting where the first one stood. Assemble then splices in a Padding
 * object of the requested size and writes the header's total size and object count. WriteASFTag
 * takes one of two paths. It overwrites the old header in place when the new one fits, or it
 * streams the new header and the rest of the file into a TFileReplacement and commits it. On that
 * second path it also adjusts the File Properties file size and the position stored in a trailing
 * ID3v2 trailer.
 */
#include "metadata/asfwriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "metadata/asfguids.h"
#include "platform/bytecursor.h"
#include "metadata/filehandle.h"
#include "metadata/filereplace.h"
#include "metadata/genres.h"
#include "platform/filesync.h"
#include "toolsapi/text.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// Block size for copying the data behind the header when it has to move; reads and writes
// alternate one block at a time.
constexpr std::size_t kCopyBlockSize = 1024 * 1024;
// Largest value of a 16-bit length field; every text field and descriptor count must stay at or
// below it.
constexpr std::uint64_t kMaxASFFieldBytes = 0xFFFF;
// Offset of the file size inside the File Properties object.
constexpr std::size_t kFilePropertiesFileSizeOffset = kASFObjectHeaderSize + 16;
// "ID32" + position: the trailer of an ID3v2 tag at the end of the file.
constexpr std::size_t kID3TrailerSize = 8;

// The descriptors the program writes, in their order.
constexpr std::array<std::string_view, 8> kOwnDescriptors = {
    "WM/AlbumTitle", "WM/Genre", "WM/Year", "WM/Track", "WM/TrackNumber", "PlayCount", "PreviewPos", "ID3Genre"};
// FFmpeg repeats the Content Description fields as descriptors of these names
// and its readers let them win; they are dropped with the Content Description
// rewritten, or other players would keep showing the old texts.
constexpr std::array<std::string_view, 3> kContentDuplicates = {"Title", "Author", "Description"};

// Raised for any object whose size field is below an object header or runs past the bytes that
// hold it.
[[noreturn]] void BadObject() {
  throw EASFError(TASFFailure::BadObject, "WMA-Header-Fehler: Ungültige Objektgröße");
}
[[noreturn]] void TooLarge() { throw EASFError(TASFFailure::ObjectTooLarge, "WMA-Header-Fehler: Zu großes Objekt"); }


// UTF-16LE with a terminating 0 that fits a 16-bit byte length; an empty text
// stays empty when `emptyIsEmpty`.
TBytes Utf16Field(std::string_view text, bool emptyIsEmpty) {
  // Content Description fields may have length 0, so with emptyIsEmpty an empty text takes no
  // bytes at all; otherwise an empty text becomes just the 2-byte terminator.
  if (text.empty() && emptyIsEmpty) return {};
  TBytes out = Utf8ToUtf16(text, TUtf16Order::LittleEndian, false);
  // Only texts longer than 65533 bytes are cut: they are cut to 65532 bytes, an even count, so
  // adding the 2-byte terminator gives 65534, which fits the 16-bit length.
  if (out.size() + 2 > kMaxASFFieldBytes) {
    out.resize(kMaxASFFieldBytes - 3);  // an even count of bytes
    // The last UTF-16LE code unit, low byte first.
    const std::uint16_t last = static_cast<std::uint16_t>(out[out.size() - 2] | (out.back() << 8));
    // A high surrogate left at the cut would lose its partner, so it is dropped too; the field
    // then ends at 65530 + 2 bytes.
    if (last >= 0xD800 && last <= 0xDBFF) out.resize(out.size() - 2);  // no half surrogate pair
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// The size written counts the object's own header as well as its body.
void PutObjectHeader(TBytes& out, const TASFGuid& id, std::uint64_t size) {
  out.insert(out.end(), id.begin(), id.end());
  TByteWriter(out).LE64(size);
}

// The body holds five 16-bit lengths followed by the five fields in that order. Fields 0, 1 and 3
// take the tag's title, artist and comment, while fields 2 and 4 are copied unchanged from the old
// body.
TBytes BuildContentDescription(std::span<const std::uint8_t> oldBody, const TID3Tag& tag) {
  TByteCursor c(oldBody);
  std::array<std::uint16_t, 5> lengths{};
  for (auto& length : lengths) length = c.LE16();
  std::array<std::span<const std::uint8_t>, 5> old;
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = c.Bytes(lengths[i]);
  // One check after all the reads catches a body shorter than its lengths claim.
  if (c.Overrun()) BadObject();

  const TBytes title = Utf16Field(tag.Title, true);
  const TBytes author = Utf16Field(tag.Artist, true);
  const TBytes description = Utf16Field(tag.Comment, true);
  const std::array<std::span<const std::uint8_t>, 5> fields = {title, author, old[2], description, old[4]};
  TBytes body;
  TByteWriter w(body);
  // None of the casts can truncate: the new fields come from Utf16Field and are at most 0xFFFF
  // bytes, and the old ones were read with 16-bit lengths.
  for (const auto& f : fields) w.LE16(static_cast<std::uint16_t>(f.size()));
  for (const auto& f : fields) body.insert(body.end(), f.begin(), f.end());
  TBytes out;
  PutObjectHeader(out, kASFContentDescription, kASFObjectHeaderSize + body.size());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Matching ignores case. The content duplicates count as replaced only when the Content
// Description is being rewritten in the same pass.
bool IsReplacedDescriptor(const std::string& name, bool contentRewritten) {
  const auto same = [&](std::string_view own) { return SameTextI(name, own); };
  return std::any_of(kOwnDescriptors.begin(), kOwnDescriptors.end(), same) ||
         (contentRewritten && std::any_of(kContentDuplicates.begin(), kContentDuplicates.end(), same));
}

// Each old descriptor is a 16-bit name length, the name, a 16-bit value type, a 16-bit value
// length and the value. Kept descriptors are copied byte for byte from their start to the cursor.
// The eight own descriptors are then appended after them, in kOwnDescriptors order.
TBytes BuildExtendedContentDescription(std::span<const std::uint8_t> oldBody, const TID3Tag& tag,
                                       bool contentRewritten) {
  TByteCursor c(oldBody);
  const std::uint16_t count = c.LE16();
  if (c.Overrun()) BadObject();
  TBytes descriptors;
  std::size_t kept = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t start = c.Position();
    const auto name = c.Bytes(c.LE16());
    c.Skip(2);  // value type
    c.Skip(c.LE16());
    if (c.Overrun()) BadObject();
    // Every descriptor whose name matches is skipped, repeats included, so each own name appears
    // exactly once in the result.
    if (IsReplacedDescriptor(Utf16ToUtf8(name, TUtf16Order::LittleEndian), contentRewritten)) continue;
    descriptors.insert(descriptors.end(), oldBody.begin() + static_cast<std::ptrdiff_t>(start),
                       oldBody.begin() + static_cast<std::ptrdiff_t>(c.Position()));
    ++kept;
  }
  // The descriptor count is a 16-bit field, so the kept ones plus the eight own ones must not
  // exceed 0xFFFF.
  if (kept + kOwnDescriptors.size() > 0xFFFF) TooLarge();

  // The program writes all its numbers 4 bytes wide. WM/Track counts from 0;
  // a song without a track number gets 0 there rather than a wrapped -1.
  WriteASFString(descriptors, kOwnDescriptors[0], tag.Album);
  WriteASFString(descriptors, kOwnDescriptors[1], MainGenreName(tag.MainGenre));
  WriteASFString(descriptors, kOwnDescriptors[2], tag.Year);
  // For example, Track 3 gives WM/Track 2 and WM/TrackNumber 3.
  WriteASFNumber(descriptors, kOwnDescriptors[3], 4, tag.Track > 0 ? tag.Track - 1u : 0u);
  WriteASFNumber(descriptors, kOwnDescriptors[4], 4, tag.Track);
  WriteASFNumber(descriptors, kOwnDescriptors[5], 4, tag.PlayCount);
  WriteASFNumber(descriptors, kOwnDescriptors[6], 4, tag.PreviewPos);
  WriteASFNumber(descriptors, kOwnDescriptors[7], 4, tag.Genre);

  TBytes out;
  // The extra 2 bytes are the descriptor count written just below.
  PutObjectHeader(out, kASFExtendedContentDescription, kASFObjectHeaderSize + 2 + descriptors.size());
  TByteWriter(out).LE16(static_cast<std::uint16_t>(kept + kOwnDescriptors.size()));
  out.insert(out.end(), descriptors.begin(), descriptors.end());
  // The object size is only known after every descriptor is built, so the limit is checked here.
  if (out.size() > kMaxASFObjectSize) TooLarge();
  return out;
}

// Callers pass a size of at least an object header; the resize fills the body after the header
// with zeros.
TBytes PaddingObject(std::uint64_t size) {
  TBytes out;
  PutObjectHeader(out, kASFPadding, size);
  out.resize(static_cast<std::size_t>(size), 0);
  return out;
}

// The rebuilt header with a Padding object of `paddingSize` bytes (0: none)
// where the first old one stood, or at the end.
struct TRebuiltHeader {
  TBytes Bytes;              // without padding
  std::size_t PaddingAt = 0;  // byte offset for the padding object
  // Children written into Bytes, Padding not counted; Assemble adds one for the padding it
  // inserts.
  std::size_t Objects = 0;
};

// True when a well-formed object of that identifier precedes any malformed one.
bool HasObject(std::span<const std::uint8_t> header, const TASFGuid& wanted) {
  // Child objects start after the header object's fixed part. Stopping silently on a bad size lets
  // Rebuild report the damage itself.
  std::size_t pos = kASFHeaderObjectSize;
  // pos only ever advances by a size that fits the remaining bytes, so this subtraction cannot
  // wrap.
  while (header.size() - pos >= kASFObjectHeaderSize) {
    const std::uint64_t size = LoadLE64(header.data() + pos + 16);
    if (size < kASFObjectHeaderSize || size > header.size() - pos) return false;
    if (std::equal(wanted.begin(), wanted.end(), header.begin() + static_cast<std::ptrdiff_t>(pos))) return true;
    pos += static_cast<std::size_t>(size);
  }
  return false;
}

// Every child is checked for a size that fits both the header and kMaxASFObjectSize before it is
// used.
TRebuiltHeader Rebuild(std::span<const std::uint8_t> header, const TID3Tag& tag) {
  if (header.size() < kASFHeaderObjectSize) BadObject();
  if (header.size() > kMaxASFObjectSize) TooLarge();
  TRebuiltHeader r;
  // The fixed part is copied as it is; Assemble overwrites its size and object count fields.
  r.Bytes.assign(header.begin(), header.begin() + kASFHeaderObjectSize);
  bool paddingSeen = false;
  // Worked out before the walk because the Extended Content Description may come before the
  // Content Description, yet it needs to know whether that object will be rewritten.
  const bool hasContent = HasObject(header, kASFContentDescription);
  std::size_t pos = kASFHeaderObjectSize;
  while (pos < header.size()) {
    if (header.size() - pos < kASFObjectHeaderSize) BadObject();
    TASFGuid id{};
    std::copy_n(header.begin() + static_cast<std::ptrdiff_t>(pos), id.size(), id.begin());
    const std::uint64_t size = LoadLE64(header.data() + pos + 16);
    if (size < kASFObjectHeaderSize || size > header.size() - pos) BadObject();
    if (size > kMaxASFObjectSize) TooLarge();
    const auto object = header.subspan(pos, static_cast<std::size_t>(size));
    const auto body = object.subspan(kASFObjectHeaderSize);
    if (id == kASFPadding) {
      // PaddingAt is an offset in the rebuilt bytes, not in the old header.
      if (!paddingSeen) r.PaddingAt = r.Bytes.size();
      paddingSeen = true;
    } else {
      TBytes rebuilt;
      if (id == kASFContentDescription) rebuilt = BuildContentDescription(body, tag);
      else if (id == kASFExtendedContentDescription) rebuilt = BuildExtendedContentDescription(body, tag, hasContent);
      else rebuilt.assign(object.begin(), object.end());
      r.Bytes.insert(r.Bytes.end(), rebuilt.begin(), rebuilt.end());
      ++r.Objects;
    }
    pos += static_cast<std::size_t>(size);
  }
  // A header without any Padding object gets its padding at the end.
  if (!paddingSeen) r.PaddingAt = r.Bytes.size();
  return r;
}

// For example, if Bytes is 5000 bytes and the old header was 5200, a 200-byte Padding object gives
// exactly 5200 bytes again.
TBytes Assemble(const TRebuiltHeader& r, std::uint64_t paddingSize) {
  TBytes out(r.Bytes.begin(), r.Bytes.begin() + static_cast<std::ptrdiff_t>(r.PaddingAt));
  if (paddingSize > 0) {
    const TBytes padding = PaddingObject(paddingSize);
    out.insert(out.end(), padding.begin(), padding.end());
  }
  out.insert(out.end(), r.Bytes.begin() + static_cast<std::ptrdiff_t>(r.PaddingAt), r.Bytes.end());
  // Offset 16 holds the header object's total size, and offset 24 its 32-bit count of child
  // objects.
  StoreLE64(out.data() + 16, out.size());
  StoreLE32(out.data() + 24, static_cast<std::uint32_t>(r.Objects + (paddingSize > 0 ? 1 : 0)));
  return out;
}

// When the File Properties object gave the old file's length, it gets the new one.
void UpdateFileSize(TBytes& header, std::uint64_t oldLength, std::uint64_t newLength) {
  // The objects here passed Rebuild's checks, so their sizes are in range. Only the first File
  // Properties object large enough to hold the field is looked at.
  std::size_t pos = kASFHeaderObjectSize;
  while (header.size() - pos >= kASFObjectHeaderSize) {
    const std::uint64_t size = LoadLE64(header.data() + pos + 16);
    if (std::equal(kASFFileProperties.begin(), kASFFileProperties.end(), header.begin() + static_cast<std::ptrdiff_t>(pos)) &&
        size >= kFilePropertiesFileSizeOffset + 8) {
      std::uint8_t* field = header.data() + pos + kFilePropertiesFileSizeOffset;
      // The field changes only when it held the real old length; for example 10,000,000 becomes
      // 10,004,120 when the header grows from 5000 to 9120 bytes.
      if (LoadLE64(field) == oldLength) StoreLE64(field, newLength);
      return;
    }
    pos += static_cast<std::size_t>(size);
  }
}

[[noreturn]] void WriteFailed(const std::string& what) {
  throw EASFError(TASFFailure::WriteFailed, "WMA-Datei kann nicht geschrieben werden: " + what);
}

void ReadExactly(const TFileHandle& file, std::uint64_t offset, std::span<std::uint8_t> out, const std::string& name) {
  // A short count at the end of the file and an error result of -1 both end the save.
  if (file.ReadAt(offset, out) != static_cast<std::int64_t>(out.size())) WriteFailed("Lesefehler in " + name);
}

// One write of the whole header over the old one, flushed to the disk.
void WriteInPlace(const std::string& fileName, std::span<const std::uint8_t> header) {
  // Opened write-only on its own descriptor, apart from the TFileHandle that was used for reading.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) WriteFailed(fileName + " (" + std::strerror(errno) + ")");
  // fdatasync runs only after the whole header was written; a failure of either step leaves ok
  // false.
  bool ok = PWriteFully(fd, 0, header) && ::fdatasync(fd) == 0;
  // close is evaluated first so that the descriptor is closed even when the write or the sync
  // failed.
  ok = ::close(fd) == 0 && ok;
  if (!ok) WriteFailed(fileName + " (" + std::strerror(errno) + ")");
}

void Stage(const TASFWriteFault& fault, TASFWriteStage stage) {
  // The callback is optional; an empty one skips every stage.
  if (fault) fault(stage);
}

}  // namespace

void WriteASFString(std::vector<std::uint8_t>& descriptors, std::string_view name, std::string_view value) {
  // Names and values keep their terminator even when empty, unlike the Content Description fields.
  const TBytes n = Utf16Field(name, false);
  const TBytes v = Utf16Field(value, false);
  TByteWriter w(descriptors);
  w.LE16(static_cast<std::uint16_t>(n.size()));
  descriptors.insert(descriptors.end(), n.begin(), n.end());
  w.LE16(0);  // Unicode string
  w.LE16(static_cast<std::uint16_t>(v.size()));
  descriptors.insert(descriptors.end(), v.begin(), v.end());
}

// The switch maps each width to its ASF value type: 5 for WORD, 3 for DWORD and 4 for QWORD. The
// value is cast down to that width.
void WriteASFNumber(std::vector<std::uint8_t>& descriptors, std::string_view name, int width, std::uint64_t value) {
  std::uint16_t type;
  switch (width) {
    case 2: type = 5; break;  // WORD
    case 4: type = 3; break;  // DWORD
    case 8: type = 4; break;  // QWORD
    default: throw EASFError(TASFFailure::BadParameter, "Interner Fehler: SaveContentInt: Ungültige Parameter");
  }
  const TBytes n = Utf16Field(name, false);
  TByteWriter w(descriptors);
  w.LE16(static_cast<std::uint16_t>(n.size()));
  descriptors.insert(descriptors.end(), n.begin(), n.end());
  w.LE16(type);
  // The value length equals the width in bytes.
  w.LE16(static_cast<std::uint16_t>(width));
  if (width == 2) w.LE16(static_cast<std::uint16_t>(value));
  else if (width == 4) w.LE32(static_cast<std::uint32_t>(value));
  else w.LE64(value);
}

std::vector<std::uint8_t> RebuildASFHeader(std::span<const std::uint8_t> oldHeader, const TID3Tag& tag) {
  // A padding size of 0 drops all the old Padding objects and adds none.
  return Assemble(Rebuild(oldHeader, tag), 0);
}

TASFHeaderPlan PlanASFHeader(const TFileHandle& file, std::uint64_t length, const TID3Tag& tag) {
  TASFHeaderPlan plan;
  std::array<std::uint8_t, kASFHeaderObjectSize> head{};
  // A file too short for a header object, or one not starting with its identifier, gives a plan
  // with IsASF false instead of an error.
  if (file.ReadAt(0, head) != static_cast<std::int64_t>(head.size()) ||
      !std::equal(kASFHeaderObject.begin(), kASFHeaderObject.end(), head.begin()))
    return plan;
  const std::uint64_t oldSize = LoadLE64(head.data() + 16);
  if (oldSize > kMaxASFObjectSize) TooLarge();
  // The header's size field must lie between the fixed part and the file length before that many
  // bytes are read.
  if (oldSize < kASFHeaderObjectSize || oldSize > length) BadObject();
  TBytes oldHeader(static_cast<std::size_t>(oldSize));
  ReadExactly(file, 0, oldHeader, "WMA-Header");

  const TRebuiltHeader rebuilt = Rebuild(oldHeader, tag);
  const std::uint64_t needed = rebuilt.Bytes.size();
  plan.IsASF = true;
  plan.OldHeaderSize = oldSize;
  // Spare room of 1 to 23 bytes cannot hold a Padding object header. For example, an old size of
  // 5200 with 5190 needed is rewritten with 24 + 4096 bytes of padding, giving 9310.
  plan.InPlace = needed == oldSize || needed + kASFObjectHeaderSize <= oldSize;
  plan.Header = plan.InPlace ? Assemble(rebuilt, oldSize - needed)
                             : Assemble(rebuilt, kASFObjectHeaderSize + kASFRewritePadding);
  return plan;
}

void SetASFFileSize(std::vector<std::uint8_t>& header, std::uint64_t oldLength, std::uint64_t newLength) {
  UpdateFileSize(header, oldLength, newLength);
}

TASFWriteResult WriteASFTag(const std::string& fileName, const TID3Tag& tag, const TASFWriteFault& fault) {
  TASFWriteResult result;
  TFileHandle file;
  // The same handle supplies the data copied into the new file later on.
  if (!file.Open(fileName, TFileHandle::TMode::ReadWrite)) WriteFailed(fileName + " (" + std::strerror(errno) + ")");
  const std::int64_t signedLength = file.Size();
  if (signedLength < 0) WriteFailed(fileName);
  const auto length = static_cast<std::uint64_t>(signedLength);

  TASFHeaderPlan plan = PlanASFHeader(file, length, tag);
  if (!plan.IsASF) return result;  // not a WMA file: nothing is changed
  const std::uint64_t oldSize = plan.OldHeaderSize;
  result.Written = true;
  result.OldHeaderSize = oldSize;
  result.InPlace = plan.InPlace;
  TBytes& header = plan.Header;

  // The file keeps its length here, so neither the File Properties size nor an ID3 trailer needs
  // changing.
  if (plan.InPlace) {
    result.NewHeaderSize = header.size();
    Stage(fault, TASFWriteStage::HeaderBuilt);
    WriteInPlace(fileName, header);
    return result;
  }

  // Otherwise the data moves: a new file beside the old one replaces it.
  const std::uint64_t newSize = header.size();
  // The data behind the header keeps its length; only the header's share of the file changes.
  const std::uint64_t newLength = length - oldSize + newSize;
  // Passing the current length means the field is updated only if it matched the file as it is.
  UpdateFileSize(header, length, newLength);
  result.NewHeaderSize = newSize;

  // An ID3v2 tag appended at the end names its position in the trailer; it moves with the data.
  std::uint64_t copyEnd = length;
  std::array<std::uint8_t, kID3TrailerSize> trailer{};
  bool moveTrailer = false;
  // Looked for only when at least 8 bytes of data follow the header.
  if (length - oldSize >= kID3TrailerSize) {
    ReadExactly(file, length - kID3TrailerSize, trailer, fileName);
    const std::uint64_t tagPos = LoadLE32(trailer.data() + 4);
    // The trailer position must point into the data behind the header. For example, with the
    // header growing from 5000 to 9120 bytes, a tag at 9,000,000 moves to 9,004,120.
    if (std::memcmp(trailer.data(), "ID32", 4) == 0 && tagPos < length && tagPos >= oldSize) {
      const std::uint64_t moved = tagPos - oldSize + newSize;
      // The trailer stores the position in 32 bits.
      if (moved > 0xFFFFFFFFu) WriteFailed("ID3v2-Position passt nicht mehr in den Dateiende-Verweis");
      StoreLE32(trailer.data() + 4, static_cast<std::uint32_t>(moved));
      moveTrailer = true;
      // The copy stops before the old trailer; the adjusted one is written after the data.
      copyEnd = length - kID3TrailerSize;
    }
  }

  Stage(fault, TASFWriteStage::HeaderBuilt);
  try {
    // Any exception raised before Commit leaves this block without committing the replacement.
    TFileReplacement replacement(fileName);
    Stage(fault, TASFWriteStage::TempCreated);
    replacement.Write(header);
    // The buffer is never larger than the data to copy; with no data behind the header the loop
    // does not run.
    TBytes block(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlockSize, copyEnd - oldSize)));
    for (std::uint64_t pos = oldSize; pos < copyEnd;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), copyEnd - pos));
      ReadExactly(file, pos, std::span(block).first(n), fileName);
      replacement.Write(std::span(block).first(n));
      pos += n;
      Stage(fault, TASFWriteStage::Copying);
    }
    if (moveTrailer) replacement.Write(trailer);
    // Checks that the new file's byte count equals newLength before it replaces the old one.
    if (replacement.Written() != newLength) WriteFailed(fileName);
    Stage(fault, TASFWriteStage::Synced);
    replacement.Commit();
  } catch (const EFileReplace& e) {
    // Errors from the replacement are turned into EASFError(WriteFailed) with their own message.
    WriteFailed(e.what());
  }
  return result;
}
