#include "metadata/saveid3tag.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "metadata/asfwriter.h"
#include "metadata/genres.h"
#include "metadata/id3v1.h"
#include "metadata/id3v2header.h"
#include "metadata/id3v2frame.h"
#include "metadata/id3v2writer.h"
#include "metadata/mpegheader.h"
#include "platform/byteorder.h"
#include "toolsapi/text.h"

namespace {

constexpr std::uint64_t kTagSearchWindow = 256 * 1024;
constexpr std::uint64_t kTagSearchBlock = 32;

// ASF header object GUID 75B22630-668E-11CF-A6D9-00AA0062CE6C as stored.
constexpr std::array<std::uint8_t, 16> kAsfHeaderGuid = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

bool ReadExactAt(const TFileHandle& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  return file.ReadAt(offset, out) == static_cast<std::int64_t>(out.size());
}

// The position of an ID3v2 tag before the first MPEG sync pattern, searched in
// whole 32-byte blocks of the first 256 KiB; -1 when there is none.
std::int64_t FindLeadingTag(const TFileHandle& file, std::uint64_t size) {
  const std::uint64_t limit = std::min(size, kTagSearchWindow) / kTagSearchBlock * kTagSearchBlock;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(limit));
  if (!ReadExactAt(file, 0, bytes)) return -2;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (IsMpegSync(bytes[i], bytes[i + 1])) return -1;
    // A signature whose header is no header (damage, text) is passed over.
    if (bytes[i] == 'I' && IsPlausibleID3v2Header(std::span(bytes).subspan(i, std::min<std::size_t>(10, bytes.size() - i))))
      return static_cast<std::int64_t>(i);
  }
  return -1;
}

struct TOldTag {
  std::uint64_t Position = 0;
  std::uint64_t TotalSize = 0;
  std::vector<std::uint8_t> Bytes;
};

// Reads the tag at `position` (at most 5 MiB); false when it is damaged or too large.
bool ReadOldTag(const TFileHandle& file, std::uint64_t size, std::uint64_t position, TOldTag& old) {
  std::array<std::uint8_t, kID3v2HeaderSize> headerBytes{};
  if (position + kID3v2HeaderSize > size || !ReadExactAt(file, position, headerBytes)) return false;
  if (!IsPlausibleID3v2Header(headerBytes)) return false;
  const TID3v2Header header = *ParseID3v2Header(headerBytes);
  if (header.Size > kMaxID3v2UpdateSize || header.TotalSize() > size - position) return false;  // "Ungültiger ID3v2-Tag."
  old.Position = position;
  old.TotalSize = header.TotalSize();
  old.Bytes.resize(kID3v2HeaderSize + header.Size);
  return ReadExactAt(file, position, old.Bytes);
}

// Where the ID3v1 tag starts (an existing one is overwritten), or the file's end.
std::uint64_t ID3v1Position(const TFileHandle& file, std::uint64_t size, std::uint64_t notBefore) {
  if (size < kID3v1Size || size - kID3v1Size < notBefore) return size;
  std::array<std::uint8_t, 3> signature{};
  if (!ReadExactAt(file, size - kID3v1Size, signature)) return size;
  return HasID3v1Signature(signature) ? size - kID3v1Size : size;
}

std::vector<std::uint8_t> ID3v1Bytes(const TID3Tag& tag) {
  const auto a = EncodeID3v1(tag);
  return {a.begin(), a.end()};
}

// The tag an "ID32" trailer points at, when the file ends in one.
bool FindTagAtEnd(const TFileHandle& file, std::uint64_t size, TOldTag& old) {
  if (size < kTagAtEndTrailerSize) return false;
  std::array<std::uint8_t, kTagAtEndTrailerSize> trailer{};
  if (!ReadExactAt(file, size - kTagAtEndTrailerSize, trailer)) return false;
  if (std::memcmp(trailer.data(), kTagAtEndSignature, 4) != 0) return false;
  const std::uint64_t position = LoadLE32(trailer.data() + 4);
  return position < size && ReadOldTag(file, size, position, old);
}

bool SaveAtEnd(const TFileHandle& file, std::uint64_t size, const TID3Tag& tag, bool dropOldFrames,
               TTagWriteSeam& seam) {
  if (size < kTagAtEndTrailerSize) return false;
  TOldTag old;
  if (FindTagAtEnd(file, size, old)) {
    const std::uint64_t position = old.Position;
    auto updated = UpdateID3v2(old.Bytes, tag, dropOldFrames);
    if (!updated) return false;
    std::vector<TFileWrite> writes(1);
    writes[0].Offset = position;
    if (updated->size() <= old.TotalSize) {
      PadID3v2(*updated, static_cast<std::size_t>(old.TotalSize));
      writes[0].Bytes = std::move(*updated);
    } else {
      // Only the tag and what follows it (the trailer) move; the audio stays.
      PadID3v2(*updated, updated->size() + kID3v2Padding);
      std::vector<std::uint8_t> rest(static_cast<std::size_t>(size - position - old.TotalSize));
      if (!ReadExactAt(file, position + old.TotalSize, rest)) return false;
      updated->insert(updated->end(), rest.begin(), rest.end());
      writes[0].Bytes = std::move(*updated);
    }
    return WriteInPlace(file, size, writes, seam);
  }
  // The trailer holds a 32-bit position.
  if (size > UINT32_MAX) return false;
  TTagBytes bytes = NewID3v2Tag(tag);
  PadID3v2(bytes, bytes.size() + kID3v2Padding);
  bytes.insert(bytes.end(), kTagAtEndSignature, kTagAtEndSignature + 4);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  return WriteInPlace(file, size, {TFileWrite{size, std::move(bytes)}}, seam);
}

bool SaveAtStart(const std::string& path, const TFileHandle& file, std::uint64_t fileSize, const TID3Tag& tag,
                 bool dropOldFrames, TTagWriteSeam& seam) {
  // A tag at the end from an earlier save at the end is replaced by the leading
  // one; the ID3v1 tag then goes where it began, so the file ends in one ID3v1 tag.
  TOldTag atEnd;
  const std::uint64_t size = FindTagAtEnd(file, fileSize, atEnd) ? atEnd.Position : fileSize;
  const std::int64_t found = FindLeadingTag(file, size);
  if (found == -2) return false;
  if (found >= 0) {
    TOldTag old;
    if (!ReadOldTag(file, size, static_cast<std::uint64_t>(found), old)) return false;
    auto updated = UpdateID3v2(old.Bytes, tag, dropOldFrames);
    if (!updated) return false;
    const std::uint64_t tagEnd = old.Position + old.TotalSize;
    const std::uint64_t v1 = ID3v1Position(file, size, tagEnd);
    if (updated->size() <= old.TotalSize) {
      // Fits: the audio stays where it is.
      PadID3v2(*updated, static_cast<std::size_t>(old.TotalSize));
      return WriteInPlace(file, fileSize,
                          {TFileWrite{old.Position, std::move(*updated)}, TFileWrite{v1, ID3v1Bytes(tag)}}, seam,
                          v1 + kID3v1Size);
    }
    PadID3v2(*updated, updated->size() + kID3v2Padding);
    std::vector<TFilePiece> pieces;
    if (old.Position > 0) pieces.push_back(TFilePiece{{}, 0, old.Position});
    pieces.push_back(TFilePiece{std::move(*updated), 0, 0});
    pieces.push_back(TFilePiece{{}, tagEnd, v1 - tagEnd});
    pieces.push_back(TFilePiece{ID3v1Bytes(tag), 0, 0});
    return RewriteBeside(path, file, pieces, seam);
  }
  TTagBytes fresh = NewID3v2Tag(tag);
  PadID3v2(fresh, fresh.size() + kID3v2Padding);
  const std::uint64_t v1 = ID3v1Position(file, size, 0);
  std::vector<TFilePiece> pieces;
  pieces.push_back(TFilePiece{std::move(fresh), 0, 0});
  pieces.push_back(TFilePiece{{}, 0, v1});
  pieces.push_back(TFilePiece{ID3v1Bytes(tag), 0, 0});
  return RewriteBeside(path, file, pieces, seam);
}

// The file behind a symbolic link: a rewrite replaces the file, not the link.
std::string ResolvedPath(const std::string& fileName) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(fileName.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : fileName;
}

bool SaveGuarded(const std::string& fileName, const TID3Tag& input, bool dropOldFrames, bool atEnd,
                 const TTagWriteFault& fault) {
  TID3Tag tag = input;
  const std::string path = ResolvedPath(fileName);
  // A file without write permission gets it, as the old read-only attribute was removed.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (::access(path.c_str(), W_OK) != 0 && st.st_uid == ::geteuid() && (st.st_mode & S_IWUSR) == 0)
    ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);

  if (tag.Genre == kNoGenre) tag.Genre = MainGenreToID3Genre(tag.MainGenre);
  tag.HasFlag8 = (tag.Flags & kFlagRemixed) != 0;

  TFileHandle file;
  if (!file.Open(path, TFileHandle::TMode::ReadWrite)) return false;
  // Other savers of this program wait for no one: a locked file is not saved.
  if (::flock(file.Descriptor(), LOCK_EX | LOCK_NB) != 0) return false;
  std::int64_t size = file.Size();
  if (size < 0) return false;
  std::array<std::uint8_t, 16> head{};
  const std::size_t headCount = static_cast<std::size_t>(std::min<std::int64_t>(size, 16));
  if (!ReadExactAt(file, 0, std::span(head.data(), headCount))) return false;
  const bool asf = headCount == 16 && std::equal(kAsfHeaderGuid.begin(), kAsfHeaderGuid.end(), head.begin());
  const bool riff = headCount >= 4 && std::memcmp(head.data(), "RIFF", 4) == 0;

  if (asf) {
    // The ASF writer may replace the file: it works on the path, and the file is opened again behind it.
    ::flock(file.Descriptor(), LOCK_UN);
    file.Close();
    if (!WriteASFTag(path, tag).Written) return false;
    if (!file.Open(path, TFileHandle::TMode::ReadWrite) || ::flock(file.Descriptor(), LOCK_EX | LOCK_NB) != 0)
      return false;
    size = file.Size();
    if (size < 0) return false;
  }
  TTagWriteSeam seam(fault);
  // A tag in front of an ASF header or a RIFF form would make the file unplayable.
  if (atEnd || asf || riff) return SaveAtEnd(file, static_cast<std::uint64_t>(size), tag, dropOldFrames, seam);
  return SaveAtStart(path, file, static_cast<std::uint64_t>(size), tag, dropOldFrames, seam);
}

}  // namespace

bool SaveID3Tag(const std::string& fileName, const TID3Tag& tag, bool dropOldFrames, bool atEnd,
                const TTagWriteFault& fault) {
  try {
    return SaveGuarded(fileName, tag, dropOldFrames, atEnd, fault);
  } catch (...) {
    return false;  // out of memory and the like: the file is unchanged
  }
}

bool SaveID3Tag(const std::string& fileName, const TID3Tag& tag, bool dropOldFrames, bool atEnd) {
  return SaveID3Tag(fileName, tag, dropOldFrames, atEnd, {});
}

bool IsMpegFile(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::size_t slash = fileName.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
  const std::string ext = LowerCase(fileName.substr(dot));
  return ext == ".mp3" || ext == ".mp2";
}
