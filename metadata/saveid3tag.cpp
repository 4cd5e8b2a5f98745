#include "metadata/saveid3tag.h"

#include <cerrno>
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
#include "metadata/id3v2extent.h"
#include "platform/filerecovery.h"
#include "platform/filesync.h"
#include "metadata/genres.h"
#include "metadata/id3v1.h"
#include "metadata/id3v2header.h"
#include "metadata/id3v2frame.h"
#include "metadata/id3v2writer.h"
#include "metadata/mpegheader.h"
#include "metadata/tagwritebatch.h"
#include "platform/byteorder.h"
#include "toolsapi/text.h"

namespace {

constexpr std::uint64_t kTagSearchWindow = 256 * 1024;
constexpr std::uint64_t kTagSearchBlock = 32;
// The part of the search window read first.
constexpr std::size_t kTagSearchStart = 4096;
// The ends of a file kept in memory while its save is planned.
constexpr std::size_t kPlanHead = 16 * 1024;
constexpr std::size_t kPlanTail = 256;

// ASF header object GUID 75B22630-668E-11CF-A6D9-00AA0062CE6C as stored.
constexpr std::array<std::uint8_t, 16> kAsfHeaderGuid = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

bool ReadExactAt(const TFileHandle& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  return file.ReadAt(offset, out) == static_cast<std::int64_t>(out.size());
}

// The position of an ID3v2 tag before the first MPEG sync pattern, searched in
// whole 32-byte blocks of the first 256 KiB; -1 when there is none. The start
// is looked at first, the rest of the window only when that decides nothing.
std::int64_t FindLeadingTag(const TFileHandle& file, std::uint64_t size) {
  const std::size_t limit =
      static_cast<std::size_t>(std::min(size, kTagSearchWindow) / kTagSearchBlock * kTagSearchBlock);
  std::vector<std::uint8_t> bytes(std::min(limit, kTagSearchStart));
  if (!ReadExactAt(file, 0, bytes)) return -2;
  std::size_t i = 0;
  for (;;) {
    const bool whole = bytes.size() == limit;
    // In a part, only positions whose header bytes are all there are decided.
    const std::size_t end = whole ? (bytes.empty() ? 0 : bytes.size() - 1) : bytes.size() - kID3v2HeaderSize + 1;
    for (; i < end; ++i) {
      if (IsMpegSync(bytes[i], bytes[i + 1])) return -1;
      // A signature whose header is no header (damage, text) is passed over.
      if (bytes[i] == 'I' &&
          IsPlausibleID3v2Header(std::span(bytes).subspan(i, std::min<std::size_t>(10, bytes.size() - i))))
        return static_cast<std::int64_t>(i);
    }
    if (whole) return -1;
    const std::size_t had = bytes.size();
    bytes.resize(limit);
    if (!ReadExactAt(file, had, std::span(bytes).subspan(had))) return -2;
  }
}

struct TOldTag {
  std::uint64_t Position = 0;
  std::uint64_t TotalSize = 0;      // the bytes the tag provably occupies
  std::vector<std::uint8_t> Bytes;  // header and body, the size field cut to what is proven
};

// Reads the tag at `position`, which may reach up to `limit` (at most 5 MiB of
// body); false when it is damaged or too large. Only what the bytes prove is
// taken as the tag (metadata/id3v2extent.h).
bool ReadOldTag(const TFileHandle& file, std::uint64_t limit, std::uint64_t position, TOldTag& old) {
  std::array<std::uint8_t, kID3v2HeaderSize> headerBytes{};
  if (position + kID3v2HeaderSize > limit || !ReadExactAt(file, position, headerBytes)) return false;
  if (!IsPlausibleID3v2Header(headerBytes)) return false;
  const TID3v2Header header = *ParseID3v2Header(headerBytes);
  if (header.Size > kMaxID3v2UpdateSize) return false;  // "Ungültiger ID3v2-Tag."
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(header.TotalSize(), limit - position)));
  if (!ReadExactAt(file, position, bytes)) return false;
  const std::uint64_t extent = ProvenID3v2Extent(bytes);
  if (extent < kID3v2HeaderSize) return false;
  const std::uint64_t body = std::min<std::uint64_t>(extent, kID3v2HeaderSize + header.Size);
  bytes.resize(static_cast<std::size_t>(body));
  if (body < kID3v2HeaderSize + header.Size) {
    PutSyncsafe32(bytes.data() + 6, static_cast<std::uint32_t>(body - kID3v2HeaderSize));
    bytes[5] &= static_cast<std::uint8_t>(~kID3v2FlagFooter);
  }
  old.Position = position;
  old.TotalSize = extent;
  old.Bytes = std::move(bytes);
  return true;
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

// The tag an "ID32" trailer points at, when the file ends in one; `notBefore`
// keeps it out of a header in front.
bool FindTagAtEnd(const TFileHandle& file, std::uint64_t size, TOldTag& old, std::uint64_t notBefore = 0) {
  if (size < kTagAtEndTrailerSize) return false;
  std::array<std::uint8_t, kTagAtEndTrailerSize> trailer{};
  if (!ReadExactAt(file, size - kTagAtEndTrailerSize, trailer)) return false;
  if (std::memcmp(trailer.data(), kTagAtEndSignature, 4) != 0) return false;
  const std::uint64_t position = LoadLE32(trailer.data() + 4);
  return position >= notBefore && position < size - kTagAtEndTrailerSize &&
         ReadOldTag(file, size - kTagAtEndTrailerSize, position, old);
}

TFilePiece Bytes(std::vector<std::uint8_t> bytes) { return TFilePiece{std::move(bytes), 0, 0}; }
TFilePiece OldRange(std::uint64_t from, std::uint64_t to) { return TFilePiece{{}, from, to > from ? to - from : 0}; }

std::vector<std::uint8_t> Trailer(std::uint64_t position) {
  std::vector<std::uint8_t> t(kTagAtEndSignature, kTagAtEndSignature + 4);
  for (int i = 0; i < 4; ++i) t.push_back(static_cast<std::uint8_t>(position >> (8 * i)));
  return t;
}

// The pieces of a file whose ID3v2 tag sits at its end behind `dataEnd` bytes
// of data, the first `keep` of which stay as they are (a header in front is
// given by the caller). `shift` is how far the data moves.
TTagSaveFailure PlanAtEnd(const TFileHandle& file, std::uint64_t size, std::uint64_t keepFrom, std::int64_t shift,
                          const TID3Tag& tag, bool dropOldFrames, std::vector<TFilePiece>& pieces) {
  if (size < kTagAtEndTrailerSize) return TTagSaveFailure::TooShort;
  TOldTag old;
  if (FindTagAtEnd(file, size, old, keepFrom)) {
    auto updated = UpdateID3v2(old.Bytes, tag, dropOldFrames);
    if (!updated) return TTagSaveFailure::DamagedTag;
    if (updated->size() <= old.TotalSize) PadID3v2(*updated, static_cast<std::size_t>(old.TotalSize));
    else PadID3v2(*updated, updated->size() + kID3v2Padding);
    const std::uint64_t newPosition = static_cast<std::uint64_t>(static_cast<std::int64_t>(old.Position) + shift);
    if (newPosition > UINT32_MAX) return TTagSaveFailure::TooLargeForTrailer;
    pieces.push_back(OldRange(keepFrom, old.Position));
    pieces.push_back(Bytes(std::move(*updated)));
    // Whatever stood between the proven tag and the trailer stays.
    pieces.push_back(OldRange(old.Position + old.TotalSize, size - kTagAtEndTrailerSize));
    pieces.push_back(Bytes(Trailer(newPosition)));
    return TTagSaveFailure::None;
  }
  // The trailer holds a 32-bit position.
  const std::uint64_t newPosition = static_cast<std::uint64_t>(static_cast<std::int64_t>(size) + shift);
  if (newPosition > UINT32_MAX) return TTagSaveFailure::TooLargeForTrailer;
  TTagBytes bytes = NewID3v2Tag(tag);
  PadID3v2(bytes, bytes.size() + kID3v2Padding);
  const auto trailer = Trailer(newPosition);
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  pieces.push_back(OldRange(keepFrom, size));
  pieces.push_back(Bytes(std::move(bytes)));
  return TTagSaveFailure::None;
}

TTagSaveFailure PlanAtStart(const TFileHandle& file, std::uint64_t fileSize, const TID3Tag& tag, bool dropOldFrames,
                            std::vector<TFilePiece>& pieces) {
  // A tag at the end from an earlier save at the end is replaced by the leading
  // one; the ID3v1 tag then goes where it began, so the file ends in one ID3v1 tag.
  TOldTag atEnd;
  const std::uint64_t size = FindTagAtEnd(file, fileSize, atEnd) ? atEnd.Position : fileSize;
  const std::int64_t found = FindLeadingTag(file, size);
  if (found == -2) return TTagSaveFailure::ReadFailed;
  if (found >= 0) {
    TOldTag old;
    if (!ReadOldTag(file, size, static_cast<std::uint64_t>(found), old)) return TTagSaveFailure::DamagedTag;
    auto updated = UpdateID3v2(old.Bytes, tag, dropOldFrames);
    if (!updated) return TTagSaveFailure::DamagedTag;
    const std::uint64_t tagEnd = old.Position + old.TotalSize;
    const std::uint64_t v1 = ID3v1Position(file, size, tagEnd);
    // Fits: the audio stays where it is.
    if (updated->size() <= old.TotalSize) PadID3v2(*updated, static_cast<std::size_t>(old.TotalSize));
    else PadID3v2(*updated, updated->size() + kID3v2Padding);
    pieces.push_back(OldRange(0, old.Position));
    pieces.push_back(Bytes(std::move(*updated)));
    pieces.push_back(OldRange(tagEnd, v1));
    pieces.push_back(Bytes(ID3v1Bytes(tag)));
    return TTagSaveFailure::None;
  }
  TTagBytes fresh = NewID3v2Tag(tag);
  PadID3v2(fresh, fresh.size() + kID3v2Padding);
  const std::uint64_t v1 = ID3v1Position(file, size, 0);
  pieces.push_back(Bytes(std::move(fresh)));
  pieces.push_back(OldRange(0, v1));
  pieces.push_back(Bytes(ID3v1Bytes(tag)));
  return TTagSaveFailure::None;
}

// A WMA file: the rebuilt header and the ID3v2 tag at the end, in one write.
TTagSaveFailure PlanASF(const TFileHandle& file, std::uint64_t size, const TID3Tag& tag, bool dropOldFrames,
                        std::vector<TFilePiece>& pieces) {
  TASFHeaderPlan header;
  try {
    header = PlanASFHeader(file, size, tag);
  } catch (const EASFError& e) {
    return e.Reason() == TASFFailure::ReadFailed ? TTagSaveFailure::ReadFailed : TTagSaveFailure::DamagedHeader;
  }
  if (!header.IsASF) return TTagSaveFailure::DamagedHeader;
  const std::int64_t shift =
      static_cast<std::int64_t>(header.Header.size()) - static_cast<std::int64_t>(header.OldHeaderSize);
  std::vector<TFilePiece> rest;
  const TTagSaveFailure failure =
      PlanAtEnd(file, size, header.OldHeaderSize, shift, tag, dropOldFrames, rest);
  if (failure != TTagSaveFailure::None) return failure;
  if (!header.InPlace) {
    std::uint64_t newLength = header.Header.size();
    for (const auto& p : rest) newLength += p.Bytes.empty() ? p.Count : p.Bytes.size();
    SetASFFileSize(header.Header, size, newLength);
  }
  pieces.push_back(Bytes(std::move(header.Header)));
  for (auto& p : rest) pieces.push_back(std::move(p));
  return TTagSaveFailure::None;
}

// The file behind a symbolic link: a rewrite replaces the file, not the link.
std::string ResolvedPath(const std::string& fileName) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(fileName.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : fileName;
}

// Write permission given for the save and taken back unless it completes.
class TWritePermission {
public:
  explicit TWritePermission(const std::string& path) : path_(path) {}
  ~TWritePermission() {
    if (granted_ && !keep_) ::chmod(path_.c_str(), oldMode_);
  }
  TWritePermission(const TWritePermission&) = delete;
  TWritePermission& operator=(const TWritePermission&) = delete;

  // A file without write permission gets it, as the old read-only attribute was removed.
  bool Grant(const struct stat& st) {
    if (::access(path_.c_str(), W_OK) == 0) return true;
    if (st.st_uid != ::geteuid() || (st.st_mode & S_IWUSR) != 0) return false;
    oldMode_ = st.st_mode & 07777;
    if (!WriteCallAllowed(TWriteCall::Mode) || ::chmod(path_.c_str(), oldMode_ | S_IWUSR) != 0) return false;
    granted_ = true;
    return true;
  }
  void Keep() { keep_ = true; }

private:
  std::string path_;
  mode_t oldMode_ = 0;
  bool granted_ = false;
  bool keep_ = false;
};

TTagSaveFailure SaveGuarded(const std::string& fileName, const TID3Tag& input, bool dropOldFrames, bool atEnd,
                            const TTagWriteFault& fault) {
  TID3Tag tag = input;
  TTagWriteBatch* batch = TTagWriteBatch::Current();
  struct stat st{};
  bool haveStat = false;
  const std::string path = batch != nullptr ? batch->RealPathOf(fileName, st, haveStat) : ResolvedPath(fileName);
  // A save of this file still waiting in the batch is written before this one is planned.
  if (batch != nullptr && batch->Holds(path)) {
    batch->Flush();
    haveStat = false;
  }
  // What an earlier save that died half-way left in this folder is tidied first
  // (in a batch once per folder and group).
  const std::string folder = FolderOfPath(path);
  if (batch == nullptr || batch->FirstInFolder(folder)) {
    TidyFolder(folder);
    haveStat = false;
  }
  if (!haveStat && ::stat(path.c_str(), &st) != 0) return TTagSaveFailure::FileMissing;
  if (!S_ISREG(st.st_mode)) return TTagSaveFailure::NotRegularFile;

  if (tag.Genre == kNoGenre) tag.Genre = MainGenreToID3Genre(tag.MainGenre);
  tag.HasFlag8 = (tag.Flags & kFlagRemixed) != 0;

  // Planned on a read-only descriptor: a file that already holds the tag is
  // never opened for writing.
  TFileHandle file;
  if (!file.Open(path, TFileHandle::TMode::ReadOnly))
    return errno == ENOENT ? TTagSaveFailure::FileMissing
           : errno == EINVAL ? TTagSaveFailure::NotRegularFile
                             : TTagSaveFailure::ReadFailed;
  // Other savers of this program wait for no one: a locked file is not saved.
  if (::flock(file.Descriptor(), LOCK_EX | LOCK_NB) != 0) return TTagSaveFailure::Locked;
  const std::int64_t size = file.Size();
  if (size < 0) return TTagSaveFailure::ReadFailed;
  // Without them every piece is read from the file.
  file.KeepEnds(static_cast<std::uint64_t>(size), kPlanHead, kPlanTail);
  std::array<std::uint8_t, 16> head{};
  const std::size_t headCount = static_cast<std::size_t>(std::min<std::int64_t>(size, 16));
  if (!ReadExactAt(file, 0, std::span(head.data(), headCount))) return TTagSaveFailure::ReadFailed;
  const bool asf = headCount == 16 && std::equal(kAsfHeaderGuid.begin(), kAsfHeaderGuid.end(), head.begin());
  const bool riff = headCount >= 4 && std::memcmp(head.data(), "RIFF", 4) == 0;

  const auto length = static_cast<std::uint64_t>(size);
  std::vector<TFilePiece> pieces;
  TTagSaveFailure planned;
  if (asf) planned = PlanASF(file, length, tag, dropOldFrames, pieces);
  // A tag in front of a RIFF form would make the file unplayable.
  else if (atEnd || riff) planned = PlanAtEnd(file, length, 0, 0, tag, dropOldFrames, pieces);
  else planned = PlanAtStart(file, length, tag, dropOldFrames, pieces);
  if (planned != TTagSaveFailure::None) return planned;
  TTagSaveFailure unread;
  if (!PiecesChangeFile(file, length, pieces, unread)) return unread;

  TWritePermission permission(path);
  // A batch writes later: a file that needs write permission first, or that
  // has several links, is saved on its own now.
  const bool batched = batch != nullptr && st.st_nlink == 1 && ::access(path.c_str(), W_OK) == 0;
  TFileHandle writable;
  if (!batched) {
    if (!permission.Grant(st)) return TTagSaveFailure::ReadOnly;
    if (!writable.Open(path, TFileHandle::TMode::ReadWrite))
      return errno == ENOENT ? TTagSaveFailure::FileMissing
             : errno == EINVAL ? TTagSaveFailure::NotRegularFile
                               : TTagSaveFailure::ReadOnly;
    struct stat a{}, b{};
    if (::fstat(file.Descriptor(), &a) != 0 || ::fstat(writable.Descriptor(), &b) != 0 || a.st_dev != b.st_dev ||
        a.st_ino != b.st_ino)
      return TTagSaveFailure::Locked;  // replaced meanwhile by someone else
  }

  TTagWriteSeam seam(fault);
  const TTagWriteOutcome outcome =
      WriteNewFile(path, batched ? file : writable, length, pieces, seam, batched ? batch : nullptr);
  if (outcome.Ok()) permission.Keep();
  return outcome.Failure;
}

}  // namespace

bool SaveID3Tag(const std::string& fileName, const TID3Tag& tag, bool dropOldFrames, bool atEnd,
                TTagSaveFailure& failure, const TTagWriteFault& fault) {
  try {
    failure = SaveGuarded(fileName, tag, dropOldFrames, atEnd, fault);
    // A batch is flushed between saves, once no file of a save is held open.
    if (TTagWriteBatch* batch = TTagWriteBatch::Current()) batch->FlushIfDue();
  } catch (...) {
    failure = TTagSaveFailure::Internal;  // out of memory and the like: the file is unchanged
  }
  return failure == TTagSaveFailure::None;
}

bool SaveID3Tag(const std::string& fileName, const TID3Tag& tag, bool dropOldFrames, bool atEnd,
                const TTagWriteFault& fault) {
  TTagSaveFailure failure;
  return SaveID3Tag(fileName, tag, dropOldFrames, atEnd, failure, fault);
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
