#include "metadata/readid3tag.h"

#include <array>
#include <cerrno>
#include <new>
#include <optional>

#include "metadata/asfinfo.h"
#include "platform/bytecursor.h"
#include "metadata/filehandle.h"
#include "metadata/filenametag.h"
#include "metadata/framesearch.h"
#include "metadata/genres.h"
#include "metadata/id3v1.h"
#include "metadata/id3v2header.h"
#include "metadata/id3v2reader.h"
#include "metadata/mpegheader.h"
#include "metadata/tagcorrections.h"
#include "metadata/tagreaderror.h"
#include "metadata/textforms.h"
#include "metadata/wavinfo.h"
#include "metadata/wavtags.h"

namespace {

constexpr std::size_t kHeadSize = 16;
// Last bytes of a file: the ID3v1 tag, whose last 8 bytes are also where an
// appended ID3v2 tag leaves its "ID32" trailer.
constexpr std::size_t kTailSize = kID3v1Size;
constexpr std::size_t kTrailerSize = 8;

// ASF header object GUID 75B22630-668E-11CF-A6D9-00AA0062CE6C as stored.
constexpr std::array<std::uint8_t, 16> kAsfHeaderGuid = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

enum class TContainer { Mpeg, Wave, Wma };

TContainer DetectContainer(std::span<const std::uint8_t> head) {
  if (head.size() >= 4 && head[0] == 'R' && head[1] == 'I' && head[2] == 'F' && head[3] == 'F')
    return TContainer::Wave;
  if (head.size() >= kAsfHeaderGuid.size() && std::equal(kAsfHeaderGuid.begin(), kAsfHeaderGuid.end(), head.begin()))
    return TContainer::Wma;
  return TContainer::Mpeg;
}

// The last bytes of the file: from the cache when it holds them (small files),
// else straight from the file, so that the cached head stays.
std::vector<std::uint8_t> ReadTail(TCachedSource& cache, TByteSource& file) {
  const std::uint64_t size = file.Size();
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, kTailSize));
  std::vector<std::uint8_t> tail(count);
  if (cache.Holds(size - count, count)) ReadExact(cache, size - count, tail);
  else ReadExact(file, size - count, tail);
  return tail;
}

// Step 14: genre from the main genre, remix flag in step, the file name.
void Finish(TID3Tag& tag, const std::string& fileName) {
  if (tag.Genre == kNoGenre) tag.Genre = MainGenreToID3Genre(tag.MainGenre);
  if (tag.HasFlag8 || (tag.Flags & kFlagRemixed) != 0) {
    tag.HasFlag8 = true;
    tag.Flags |= kFlagRemixed;
  } else {
    tag.HasFlag8 = false;
    tag.Flags &= ~kFlagRemixed;
  }
  tag.FileName = fileName;
}

// Fields the ID3v2 tag lacks come from the ID3v1 tag of the same file.
void FillMissingFields(TID3Tag& tag, const TID3Tag& v1) {
  for (auto field : {&TID3Tag::Title, &TID3Tag::Artist, &TID3Tag::Album, &TID3Tag::Year, &TID3Tag::Comment})
    if ((tag.*field).empty()) tag.*field = v1.*field;
  if (tag.Genre == kNoGenre) tag.Genre = v1.Genre;
  if (tag.Track == 0) tag.Track = v1.Track;
}

std::vector<std::uint8_t>& SearchBuffer() {
  // Reused by every read of this thread: no allocation per file.
  thread_local std::vector<std::uint8_t> buffer;
  return buffer;
}

void ReadOpenFile(TByteSource& file, const std::string& fileName, TID3Tag& tag, const TReadID3TagOptions& options) {
  TCachedSource source(file, SearchBuffer());
  const std::uint64_t size = source.Size();
  const TContainer container = DetectContainer(source.View(0, kHeadSize));
  // Container readers fill their own record, which then wins over the tags.
  std::optional<TID3Tag> containerTag;
  if (container == TContainer::Wave) {
    containerTag.emplace();
    ZeroID3Tag(false, *containerTag, options.AddTime);
    TDebugData.HeaderPos = static_cast<std::int32_t>(ReadWaveInfo(source, *containerTag, options.OnTagValue));
  } else if (container == TContainer::Wma) {
    TASFInfo info;
    ReadASFInfo(source, info, options.OnTagValue);
    containerTag = ASFInfoToID3Tag(info);
  }

  const std::vector<std::uint8_t> tail = ReadTail(source, file);
  std::optional<TID3v2ReadResult> id3v2;
  bool tagAtEnd = false;
  TID3v2ReadOptions tagOptions;
  tagOptions.OnTagValue = options.OnTagValue;
  tagOptions.AddTime = options.AddTime;
  tagOptions.Picture = options.Picture;
  if (tail.size() >= kTrailerSize) {
    TByteCursor trailer(std::span<const std::uint8_t>(tail).last(kTrailerSize));
    if (trailer.Match("ID32")) {
      const std::uint64_t position = trailer.LE32();
      std::array<std::uint8_t, 3> signature{};
      if (position < size && source.ReadAt(position, signature) == 3 && HasID3v2Signature(signature)) {
        id3v2 = ReadID3v2(source, position, tagOptions);
        tagAtEnd = true;
      }
    }
  }

  bool frameFound = false;
  const bool formatFromTag = tagAtEnd && id3v2->CompleteFormatBlock && !options.FullScan;
  if (container == TContainer::Mpeg && !formatFromTag) {
    const TFrameSearchResult search = SearchFirstFrame(source, tag, !options.FullScan, tagOptions);
    frameFound = search.FrameFound;
    if (search.TagFound && !tagAtEnd) id3v2 = search.ID3v2;
  }
  if (id3v2 && id3v2->CompleteFormatBlock && !options.FullScan) {
    CopyID3Data(tag, id3v2->Tag, 2);
    return;
  }
  if (!frameFound) {
    tag.FileName = fileName;
    FormatFromExtension(tag);
  }

  std::optional<TID3Tag> id3v1;
  if (tail.size() == kID3v1Size && HasID3v1Signature(tail)) {
    id3v1.emplace();
    ReadID3v1(std::span<const std::uint8_t, kID3v1Size>(tail.data(), kID3v1Size), *id3v1);
  }
  if (container == TContainer::Wave && !tagAtEnd) {
    // Tags other programs keep inside the RIFF form; our own tag at the end wins.
    TWaveTags waveTags = ReadWaveTags(source, tagOptions);
    if (waveTags.ID3v2) id3v2 = std::move(waveTags.ID3v2);
    // The INFO texts stand where an ID3v1 tag would: used when complete, and for
    // the fields the ID3v2 tag lacks.
    if (waveTags.Info && !id3v1) id3v1 = std::move(waveTags.Info);
  }

  TID3Tag nameTag = NameTag(fileName, options.FolderIgnoreList, false);
  auto correct = [&](TID3Tag& record, bool fromFileName) {
    CorrectTagTexts(record, fromFileName, fileName, options.FolderOption, options.NumberOption, options.CleanOption);
  };
  if (id3v1) correct(*id3v1, false);
  if (id3v2) correct(id3v2->Tag, false);
  correct(nameTag, true);
  auto usable = [](const auto& record) { return record && !record->Title.empty() && !record->Artist.empty(); };
  const bool v1Usable = usable(id3v1);
  const bool v2Usable = id3v2 && !id3v2->Tag.Title.empty() && !id3v2->Tag.Artist.empty();

  if (containerTag) CopyID3Data(tag, *containerTag, 2);
  if (v2Usable) {
    CopyID3Data(tag, id3v2->Tag, 1);
    if (id3v1) FillMissingFields(tag, *id3v1);
  } else if (v1Usable) {
    CopyID3Data(tag, *id3v1, 0);
  }
  // A WMA header's texts stand in for the name.
  else if (container != TContainer::Wma) CopyID3Data(tag, nameTag, 0);
  if (containerTag) {
    tag.FormatText = containerTag->FormatText;
    tag.Length = containerTag->Length;
  }
}

// Steps that may fail run under one guard: any failure gives the reset record.
template <class Steps>
void Guarded(TID3Tag& tag, const std::string& fileName, const TReadID3TagOptions& options, Steps&& steps) {
  ZeroID3Tag(false, tag, options.AddTime);
  TDebugData.FrameLength = TDebugData.FrameCount = TDebugData.HeaderPos = -1;
  TDebugData.LastFailure = TTagReadFailure::None;
  try {
    steps();
    Finish(tag, fileName);
  } catch (const ETagRead& e) {
    TDebugData.LastFailure = e.Reason();
    ZeroID3Tag(true, tag, 0);
  } catch (...) {
    TDebugData.LastFailure = TTagReadFailure::Internal;
    ZeroID3Tag(true, tag, 0);
  }
  if (options.Failure != nullptr) *options.Failure = TDebugData.LastFailure;
}

}  // namespace

void ReadID3TagFromSource(TByteSource& source, const std::string& fileName, TID3Tag& tag,
                          const TReadID3TagOptions& options) {
  Guarded(tag, fileName, options, [&] { ReadOpenFile(source, fileName, tag, options); });
}

void ReadID3Tag(const std::string& fileName, TID3Tag& tag, const TReadID3TagOptions& options) {
  Guarded(tag, fileName, options, [&] {
    if (fileName.empty()) {
      tag.Title = "Keine Datei angegeben";
      return;
    }
    if (fileName[0] == ':') {
      tag.Title = "CD nicht eingelegt";  // a song on a medium that is not mounted
      return;
    }
    TFileHandle file;
    if (!file.Open(fileName, TFileHandle::TMode::ReadOnly)) {
      if (errno != ENOENT && errno != ENOTDIR) throw ETagRead(TTagReadFailure::OpenFailed, "cannot open the file");
      if (options.FailIfNotExists) {
        tag.Title = "Datei nicht gefunden";
        tag.Comment = fileName;
      } else {
        CopyID3Data(tag, NameTag(fileName, options.FolderIgnoreList, true), 0);
      }
      return;
    }
    if (options.Opened != nullptr) *options.Opened = true;
    const std::int64_t size = file.Size();
    if (size < 0) throw ETagRead(TTagReadFailure::ReadFailed, "cannot find the file size");
    TFileSource source(file, static_cast<std::uint64_t>(size));
    ReadOpenFile(source, fileName, tag, options);
  });
}

void ReadID3Tag(const std::string& fileName, const std::vector<std::string>* folderIgnoreList,
                bool failIfNotExists, TID3Tag& tag, const TOnTagValue& onTagValue, bool fullScan,
                double addTime, bool folderOption, bool numberOption, bool cleanOption) {
  TReadID3TagOptions options;
  options.FolderIgnoreList = folderIgnoreList;
  options.FailIfNotExists = failIfNotExists;
  options.OnTagValue = onTagValue;
  options.FullScan = fullScan;
  options.AddTime = addTime;
  options.FolderOption = folderOption;
  options.NumberOption = numberOption;
  options.CleanOption = cleanOption;
  ReadID3Tag(fileName, tag, options);
}
