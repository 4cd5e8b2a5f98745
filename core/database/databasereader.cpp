// Reading the database file (versions 1.0, 1.1, 1.2 and 2.0), the open command
// and the open dialog. Every count in the file is untrusted: items are read one
// by one, so a count larger than the data ends at the data's end with an error,
// and nothing is reserved beyond what the file's bytes can hold.

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/database/databaseformat.h"
#include "core/database/musicdatabase.h"
#include "core/database/packtag.h"
#include "metadata/readid3tag.h"
#include "platform/byteorder.h"
#include "toolsapi/streams.h"
#include "toolsapi/text.h"

namespace {

// A buffered reader over the decompressed body. A short read is a stream error.
class TBodyReader {
public:
  // The chunk buffer is allocated once. pos_ == end_ == 0 makes the first Read call Fill.
  explicit TBodyReader(TStream& source) : source_(source), buffer_(kChunk) {}

  // Up to `size` bytes; fewer only at the end of the data.
  std::size_t Read(void* out, std::size_t size) {
    // Copies from the buffer and refills it whenever it is used up. The loop stops early only when
    // Fill gets no bytes. For example, asking for 10 bytes with 4 left copies 4, refills, then
    // copies 6.
    auto* dest = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    while (done < size) {
      if (pos_ == end_ && !Fill()) break;
      const std::size_t n = std::min(size - done, end_ - pos_);
      std::memcpy(dest + done, buffer_.data() + pos_, n);
      pos_ += n;
      done += n;
    }
    return done;
  }
  // A short read throws EReadError. This is how a count larger than the data ends in an error.
  void ReadExact(void* out, std::size_t size) {
    if (Read(out, size) != size) throw EReadError("Lesefehler: unerwartetes Ende der Daten");
  }
  // Decodes little-endian whatever the host byte order is.
  std::uint32_t U32() {
    std::uint8_t b[4];
    ReadExact(b, 4);
    return LoadLE32(b);
  }
  // Reinterprets the bits, so 0xFFFFFFFF becomes -1.
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  // A zero-padded field: the text up to its first zero byte.
  std::string Fixed(std::size_t width) {
    // All `width` bytes are always consumed, so the next field starts in the right place. Without
    // a zero byte, the whole field is the text. scratch_ is reused for every field.
    scratch_.resize(width);
    ReadExact(scratch_.data(), width);
    const auto* zero = static_cast<const char*>(std::memchr(scratch_.data(), 0, width));
    return DecodeStored8Bit(std::string_view(scratch_.data(), zero ? static_cast<std::size_t>(zero - scratch_.data()) : width));
  }
  // Read straight into the text; only legacy 8-bit bytes are converted.
  void Text(std::size_t length, std::string& out) {
    // ASCII and valid UTF-8 are kept as read. Any other bytes go through DecodeStored8Bit. A
    // length of 0 gives an empty string.
    out.resize(length);
    ReadExact(out.data(), length);
    if (!IsAscii(out) && !IsValidUtf8(out)) out = DecodeStored8Bit(out);
  }
  // A song key: marked raw bytes stay as they are (see kRawKeyMarker).
  void Key(std::size_t length, std::string& out) {
    // Marked bytes skip the validity check and are kept as they are, minus the marker. An unmarked
    // key follows the Text rule. An empty key stays empty.
    out.resize(length);
    ReadExact(out.data(), length);
    if (!out.empty() && out.front() == kRawKeyMarker) out.erase(0, 1);
    else if (!IsAscii(out) && !IsValidUtf8(out)) out = DecodeStored8Bit(out);
  }

private:
  static constexpr std::size_t kChunk = 256 * 1024;
  // Returns false at the end of the source. pos_ is reset so that end_ is the number of bytes now
  // available.
  bool Fill() {
    end_ = source_.Read(buffer_.data(), buffer_.size());
    pos_ = 0;
    return end_ > 0;
  }
  TStream& source_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::string scratch_;
};

}  // namespace

// Reads the body after the header; friend of TMusicDatabase.
class TDatabaseReader {
public:
  // Holds the database and the body reader by reference, so it must not outlive them. count is the
  // song count from the header.
  TDatabaseReader(TMusicDatabase& db, TBodyReader& r, int major, int minor, std::uint32_t count)
      : db_(db), r_(r), major_(major), minor_(minor), count_(count) {}

  // Only 1.0, 1.1, 1.2 and 2.0 get this far, so this is true exactly for 1.2 and 2.0.
  bool WithOverview() const { return major_ > 1 || minor_ >= 2; }

  // The reads follow the file layout: folders always, then overviews and genre counts only for 1.2
  // and 2.0. For 1.0 and 1.1, the function returns before the handlers and the list view are told
  // the announced count.
  void ReadLists(int announced) {
    db_.updateFolders_.Clear();
    // Items are read one by one, with no reserve from n. A count too large for the data throws
    // EReadError.
    for (std::uint32_t n = r_.U32(), i = 0; i < n; ++i) db_.updateFolders_.Add(r_.Fixed(kFolderTextWidth));
    if (!WithOverview()) return;
    ReadOverview(db_.artists_, kNameOverviewTextWidth);
    ReadOverview(db_.albums_, kNameOverviewTextWidth);
    ReadOverview(db_.years_, kGroupOverviewTextWidth);
    ReadOverview(db_.lengths_, kGroupOverviewTextWidth);
    // Counts beyond genres_.Count() are still read and dropped, so the stream stays aligned for
    // the song records.
    const std::uint32_t g = r_.U32();
    for (std::uint32_t i = 0; i < g; ++i) {
      const std::int32_t value = r_.I32();
      if (static_cast<int>(i) < db_.genres_.Count()) db_.genres_.SetObject(static_cast<int>(i), value);
    }
    // Listeners get the finished overview before any song is read. The song preparation gets
    // `announced`, which is bounded by the file size.
    db_.FireOverviewChanged();
    if (db_.OnPrepareMultiAdd) db_.OnPrepareMultiAdd(&db_, announced);
    if (db_.songListView_ != nullptr) db_.songListView_->PrepareItems(announced);
  }

  // False when cancelled.
  bool ReadSongs() {
    // Progress takes int, so the count is clamped to INT_MAX.
    const int shownMax = static_cast<int>(std::min<std::uint32_t>(count_, INT_MAX));
    for (std::uint32_t i = 0; i < count_; ++i) {
      // Only major 2 and major 1 reach this point.
      if (major_ == 2) ReadSong20();
      else ReadLegacySong();
      // Progress is reported every 50 songs, starting at song 0. A true return means cancel: the
      // songs read so far stay in the database, and the function returns false.
      if (i % kProgressStep == 0 &&
          db_.Progress(static_cast<int>(std::min<std::uint32_t>(i, INT_MAX)), shownMax, -1, -1, true, true, "", 1))
        return false;
    }
    return true;
  }

private:
  void ReadOverview(TOverviewList& list, std::size_t width) {
    // Replaces the list. Each entry is a fixed-width text followed by an i32 count.
    list.Clear();
    for (std::uint32_t n = r_.U32(), i = 0; i < n; ++i) {
      // The text is read into a variable first. The order in which function arguments are
      // evaluated is unspecified, so Add(r_.Fixed(...), r_.I32()) could read the count before the
      // text.
      std::string text = r_.Fixed(width);
      list.Add(text, r_.I32());
    }
  }

  void ReadSong20() {
    // A packed record of packed.size() bytes, then six length-prefixed texts in fixed order. A
    // short record throws EMusicDatabaseException, not EReadError.
    TPackedTag packed;
    if (r_.Read(packed.data(), packed.size()) < packed.size())
      throw EMusicDatabaseException("Fehler in der Datenbank: Unerwartetes Ende");
    TID3Tag tag;
    UnpackTag(tag, packed, 2);
    // Field names for the error message, index for index with `fields`.
    static constexpr const char* kNames[] = {"FileName", "Title", "Artist", "Album", "Kommentar", "MPEGLayer"};
    std::string* fields[] = {&tag.FileName, &tag.Title, &tag.Artist, &tag.Album, &tag.Comment, &tag.FormatText};
    for (int f = 0; f < 6; ++f) {
      const std::uint32_t length = r_.U32();
      // The length is checked before resize, so a corrupt length cannot make the reader allocate
      // up to 4 GiB.
      if (length > kMaxSongTextLength)
        throw EMusicDatabaseException(std::string("Fehler in der Datenbank: Zu langer ") + kNames[f] + "-String (" +
                                      std::to_string(length) + " Zeichen)");
      // Only FileName, the song key, honours the raw-key marker.
      if (f == 0) r_.Key(length, *fields[f]);
      else r_.Text(length, *fields[f]);
    }
    db_.AppendSong(std::move(tag), true, true);
  }

  void ReadLegacySong() {
    // 1.0 entries are 1297 bytes and 1.1/1.2 entries are 1337. The buffer fits the larger size.
    const std::size_t size = minor_ == 0 ? kLegacyEntrySize10 : kLegacyEntrySize11;
    std::uint8_t entry[kLegacyEntrySize11];
    if (r_.Read(entry, size) < size) throw EMusicDatabaseException("Fehler in der Datenbank");
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(entry, 0, kLegacyNameWidth));
    const std::size_t nameLength = zero ? static_cast<std::size_t>(zero - entry) : kLegacyNameWidth;
    // The name is zero-terminated within its first 261 bytes, or fills them all.
    const std::string name = DecodeStored8Bit(std::string_view(reinterpret_cast<const char*>(entry), nameLength));
    TID3Tag tag;
    // The tag comes from the song file itself. The stored fields below override it only when they
    // hold a value. A length of 0, a main genre of 0, a preview position of 4095 and a play count
    // of 0 mean "not stored".
    ReadID3Tag(name, tag, TReadID3TagOptions{});
    tag.FileName = name;
    const auto length = LoadLE16(entry + kLegacyLengthOffset);
    const auto mainGenre = LoadLE16(entry + kLegacyMainGenreOffset);
    const auto previewPos = LoadLE16(entry + kLegacyPreviewPosOffset);
    const auto playCount = LoadLE32(entry + kLegacyPlayCountOffset);
    if (length > 0) tag.Length = length;
    // Only the low byte of the stored genre is kept.
    if (mainGenre != 0) tag.MainGenre = static_cast<std::uint8_t>(mainGenre & 0xFF);
    if (previewPos != kLegacyNoPreviewPos) tag.PreviewPos = previewPos;
    if (playCount > 0) tag.PlayCount = playCount;
    // The add time and flags exist only from 1.1 on. A 1.0 entry ends at byte 1297, which is where
    // the add time would begin. The 8 little-endian bytes are copied bitwise into AddTime.
    if (minor_ >= 1) {
      const auto bits = LoadLE64(entry + kLegacyAddTimeOffset);
      std::memcpy(&tag.AddTime, &bits, sizeof bits);
      tag.Flags = LoadLE32(entry + kLegacyFlagsOffset);
    }
    // The overview is updated per song only for 1.2.
    db_.AddSong(tag.FileName, tag, true, WithOverview(), false);
  }

  TMusicDatabase& db_;
  TBodyReader& r_;
  int major_, minor_;
  std::uint32_t count_;
};

// Clears the database before validating, so a rejected or failing file leaves it empty or partly
// read.
bool TMusicDatabase::ReadDatabase(TStream& stream) {
  CheckBusy();
  if (IsUpdating()) throw EMusicDatabaseException("Hinzufügen von Songs zur Datenbank ist momentan nicht möglich.");
  Clear(true, false);
  // The version is reset first and set only after the header is accepted, so a rejected file
  // leaves none.
  fileVersion_ = {};
  char magic[11] = {};
  if (stream.Read(magic, sizeof magic) != sizeof magic || std::string_view(magic, sizeof magic) != kDatabaseMagic)
    throw EMusicDatabaseException("Dies ist keine gültige Datenbank.");
  std::uint8_t version[2];
  stream.ReadBuffer(version, 2);
  const int major = version[0], minor = version[1];
  if (!((major == 1 && minor <= 2) || (major == 2 && minor == 0)))
    throw EMusicDatabaseException("Diese Datenbank liegt in einer ungültigen Version vor: " + std::to_string(major) +
                                  "." + std::to_string(minor));
  std::uint8_t countBytes[4];
  stream.ReadBuffer(countBytes, 4);
  const std::uint32_t count = LoadLE32(countBytes);
  fileVersion_ = {major, minor};

  // What the compressed rest can hold at most bounds what is reserved and announced.
  const std::int64_t left = std::max<std::int64_t>(stream.Size() - stream.Position(), 0);
  const std::uint64_t plausible = static_cast<std::uint64_t>(left) * kMaxInflateRatio / kMinSongEntrySize;
  const auto announced = static_cast<int>(std::min<std::uint64_t>({count, plausible, INT_MAX}));

  StartProgress("Entpacke und lese Datenbank", false);
  // finish lowers loadingCount_ again exactly once, on success, on cancel and on error.
  ++loadingCount_;
  bool complete = false;
  bool withOverview = false;
  // Fires the added change only for formats with an overview. It sets the list view to the number
  // of songs actually read, ends the progress display and sorts.
  const auto finish = [&] {
    if (withOverview) FireChange(-1, TChangeType::ctAdded);
    --loadingCount_;
    if (songListView_ != nullptr) songListView_->SetItemCount(Count());
    EndProgress(false);
    Sort();
  };
  try {
    // The reserve is bounded by `announced`, not by the raw header count.
    songs_.reserve(static_cast<std::size_t>(announced));
    // Decompresses the rest of the stream after the 17-byte header.
    TDecompressionStream z(stream);
    TBodyReader body(z);
    TDatabaseReader reader(*this, body, major, minor, count);
    withOverview = reader.WithOverview();
    reader.ReadLists(announced);
    complete = reader.ReadSongs();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  // Only a complete read clears the modified flag. A cancelled read leaves it as it is and returns
  // false.
  if (complete) SetModified(false);
  return complete;
}

bool TMusicDatabase::LoadFromFile(const std::string& fileName, bool keepFileName) {
  // An empty name clears the database and counts as success.
  if (fileName.empty()) {
    Clear(true, false);
    return true;
  }
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(fileName, TFileMode::fmOpenRead);
  } catch (const EStreamError& e) {
    messages_.ErrMessage(std::string("Die Datenbank konnte nicht geöffnet werden: ") + e.what());
    return false;
  }
  bool complete = false;
  // Only stream errors are reported here and turned into false. Other exceptions from
  // ReadDatabase, such as EMusicDatabaseException, reach the caller.
  try {
    complete = ReadDatabase(*file);
  } catch (const EStreamError& e) {
    messages_.ErrMessage(std::string("Die Datenbank konnte nicht eingelesen werden: ") + e.what());
    return false;
  }
  // A database read only in part keeps no file name, so that no save (auto-save
  // included) writes the part over the whole file.
  if (complete && !keepFileName) fileName_ = fileName;
  // The identity is taken from the handle that was actually read.
  if (complete) {
    // The file as it was opened: one replaced meanwhile is noticed before saving.
    identity_ = FileIdentityOf(file->Handle());
    identityFile_ = fileName;
  }
  return complete;
}

// A cancelled dialog returns false and changes nothing. keepFileName is false, so the chosen file
// becomes the database's file name.
bool TMusicDatabase::OpenWithDialog(const std::string& initialName) {
  std::string chosen = initialName;
  if (!messages_.OpenFileDialog("Datenbank öffnen", kDatabaseFilter, chosen)) return false;
  return LoadFromFile(chosen, false);
}
