// Writing the database file, the save command and auto-save.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/database/databaseformat.h"
#include "core/database/musicdatabase.h"
#include "core/database/packtag.h"
#include "platform/byteorder.h"
#include "platform/fileidentity.h"
#include "platform/filelock.h"
#include "platform/filesync.h"
#include "toolsapi/changedfile.h"
#include "toolsapi/paths.h"
#include "toolsapi/streams.h"
#include "toolsapi/text.h"

namespace {

// Collects the body in a buffer so that the compressor sees large blocks.
class TBodyWriter {
public:
  // The buffer is reserved at the flush size up front, so it does not regrow before the first
  // flush.
  explicit TBodyWriter(TStream& dest) : dest_(dest) { buffer_.reserve(kFlushSize); }
  // The buffer is flushed only once it holds at least 256 KiB. A single large append can therefore
  // push it past that size before it is written out.
  void Bytes(const void* data, std::size_t size) {
    buffer_.append(static_cast<const char*>(data), size);
    if (buffer_.size() >= kFlushSize) Flush();
  }
  void U32(std::uint32_t v) {
    std::uint8_t b[4];
    StoreLE32(b, v);
    Bytes(b, 4);
  }
  // The value is narrowed to 32 bits and stored as two's complement, so -1 is written as the bytes
  // FF FF FF FF.
  void I32(std::int64_t v) { U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v))); }
  // The text cut to `width` bytes at a character boundary, zero-padded.
  void Fixed(std::string_view text, std::size_t width) {
    // The field is padded with zero bytes up to width. For example, "abc" at width 8 gives 3 text
    // bytes and then 5 zero bytes, so every entry of a list has the same size.
    const std::string cut = CutUtf8Bytes(text, width);
    buffer_.append(cut);
    buffer_.append(width - cut.size(), '\0');
    if (buffer_.size() >= kFlushSize) Flush();
  }
  void Text(std::string_view text) {
    // The length prefix is the byte count of what is actually written. A text that was cut is read
    // back at its cut length.
    if (text.size() > kMaxSongTextLength) {
      const std::string cut = CutUtf8Bytes(text, kMaxSongTextLength);
      U32(static_cast<std::uint32_t>(cut.size()));
      Bytes(cut.data(), cut.size());
    } else {
      U32(static_cast<std::uint32_t>(text.size()));
      Bytes(text.data(), text.size());
    }
  }
  void Flush() {
    // The bytes go to the destination stream, which here is the compression stream, and the buffer
    // is then reused from empty.
    if (!buffer_.empty()) dest_.WriteBuffer(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

private:
  static constexpr std::size_t kFlushSize = 256 * 1024;
  TStream& dest_;
  std::string buffer_;
};

// An overview list is written as its count, followed by one fixed-width name and one 32-bit
// integer per entry.
void WriteOverview(TBodyWriter& w, const TDbStringList& list, std::size_t width) {
  w.U32(static_cast<std::uint32_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) {
    w.Fixed(list.Strings(i), width);
    w.I32(list.Objects(i));
  }
}

}  // namespace

// The header is written uncompressed, and the body goes through the compression stream. Returns
// false on cancel and true when every song was written; any exception still ends the progress
// before it is rethrown.
bool TMusicDatabase::WriteDatabase(TStream& stream) {
  CheckBusy();
  StartProgress("Erstelle Datenbank", true);
  try {
    const std::int64_t start = stream.Position();
    const auto n = static_cast<std::uint32_t>(Count());
    std::uint8_t header[kDatabaseHeaderSize];
    std::memcpy(header, kDatabaseMagic.data(), kDatabaseMagic.size());
    header[11] = 2;
    header[12] = 0;
    // The song count is stored little-endian in bytes 13 to 16. For example, n = 300 gives 2C 01
    // 00 00.
    for (int b = 0; b < 4; ++b) header[13 + b] = static_cast<std::uint8_t>(n >> (8 * b));
    stream.WriteBuffer(header, sizeof header);

    // This counts the songs that actually reached the body, so a cancelled save can correct the
    // header.
    std::uint32_t written = 0;
    bool cancelled = false;
    {
      // Leaving this scope destroys the writer and the compressor before the header is patched.
      TCompressionStream z(compression_, stream);
      TBodyWriter w(z);
      w.U32(static_cast<std::uint32_t>(updateFolders_.Count()));
      for (int i = 0; i < updateFolders_.Count(); ++i) w.Fixed(updateFolders_.Strings(i), kFolderTextWidth);
      WriteOverview(w, artists_, kNameOverviewTextWidth);
      WriteOverview(w, albums_, kNameOverviewTextWidth);
      WriteOverview(w, years_, kGroupOverviewTextWidth);
      WriteOverview(w, lengths_, kGroupOverviewTextWidth);
      // A fixed number of genre counts is always written. Genres beyond genres_.Count() are
      // written as 0.
      w.U32(kWrittenGenreCount);
      for (std::uint32_t g = 0; g < kWrittenGenreCount; ++g)
        w.I32(static_cast<int>(g) < genres_.Count() ? genres_.Objects(static_cast<int>(g)) : 0);

      TPackedTag packed{};
      for (std::uint32_t i = 0; i < n; ++i) {
        // Progress is polled only every kProgressStep songs, including song 0. A true result
        // cancels the save.
        if (i % kProgressStep == 0 &&
            Progress(static_cast<int>(i), static_cast<int>(n), -1, -1, true, true, "", 2)) {
          cancelled = true;
          break;
        }
        const TID3Tag& t = songs_[i]->Tag();
        PackTag(packed, t, 2);
        w.Bytes(packed.data(), packed.size());
        // A key beginning with the marker is marked too (read back, one marker goes).
        const bool raw = !IsValidUtf8(t.FileName) || (!t.FileName.empty() && t.FileName.front() == kRawKeyMarker);
        w.Text(raw ? kRawKeyMarker + t.FileName : t.FileName);
        w.Text(t.Title);
        w.Text(t.Artist);
        w.Text(t.Album);
        w.Text(t.Comment);
        w.Text(t.FormatText);
        ++written;
      }
      // The buffered bytes must reach the compressor before Finish, or the tail of the body would
      // be lost.
      w.Flush();
      z.Finish();
    }
    // The body then holds only `written` songs, so that number replaces n in the header, and the
    // stream goes back to its end. The modified flag stays set.
    if (cancelled) {
      const std::int64_t end = stream.Position();
      stream.SetPosition(start + kSongCountOffset);
      std::uint8_t count[4];
      for (int b = 0; b < 4; ++b) count[b] = static_cast<std::uint8_t>(written >> (8 * b));
      stream.WriteBuffer(count, sizeof count);
      stream.SetPosition(end);
      EndProgress(true);
      return false;
    }
  } catch (...) {
    EndProgress(true);
    throw;
  }
  EndProgress(true);
  // The database counts as saved only after a complete write.
  SetModified(false);
  return true;
}

namespace {

// The holder's name is added in parentheses when the lock can report one.
std::string HolderText(const TFileLock& lock) {
  const std::string holder = lock.HolderName();
  return holder.empty() ? std::string("einem anderen Programm") : "einem anderen Programm (" + holder + ")";
}

}  // namespace

std::string DatabaseInUseText(const std::string& fileName, const TFileLock& lock) {
  return "Die Datenbank " + fileName + " wird gerade von " + HolderText(lock) + " benutzt.";
}

// The database is written to a temporary file beside `name` and then renamed over it, so `name`
// holds either the old file or the complete new one. The temporary file takes over the old file's
// mode and owner when the old file exists, and the default mode otherwise.
bool TMusicDatabase::WriteFileBeside(const std::string& name, bool& cancelled, TFileIdentity& written) {
  RemoveDeadTempFiles(name);
  TFileBeside temp(name);
  if (temp.Fd() < 0)
    throw EMusicDatabaseException("Fehler beim Speichern: Kann keine neue Datei neben " + name + " anlegen (" +
                                  std::strerror(errno) + ")");
  struct stat old {};
  if (::stat(name.c_str(), &old) == 0) KeepModeAndOwner(temp.Fd(), old);
  else (void)::fchmod(temp.Fd(), kDatabaseFileMode);
  {
    TFileStream file(temp.Path(), TFileMode::fmOpenReadWrite);
    // On cancel, the early return leaves `written` untouched.
    cancelled = !WriteDatabase(file);
    if (cancelled) return false;  // the new file is removed, the old one stays
    // The data is synced to disk before the rename publishes it.
    file.Sync();
  }
  // The identity is taken from the open descriptor before closing. It then describes the file that
  // the rename puts under `name`.
  written = FileIdentityOf(temp.Fd());
  if (!temp.Close() || !temp.Rename())
    throw EMusicDatabaseException("Fehler beim Speichern: Kann " + temp.Path() + " nicht in " + name +
                                  " umbenennen");
  return true;
}

bool TMusicDatabase::SaveToFile(const std::string& fileName, bool keepFileName, bool askName) {
  // An empty fileName falls back to the current file. The dialog appears when no name is known or
  // when askName is set, and a chosen name without an extension gets the database extension.
  std::string name = fileName.empty() ? fileName_ : fileName;
  if (name.empty() || askName) {
    std::string chosen = name;
    if (!messages_.SaveFileDialog("Datenbank speichern unter", kDatabaseFilter, chosen)) return false;
    if (ExtractFileExtLower(chosen).empty()) chosen += kDatabaseExtension;
    name = chosen;
  }
  // These fields describe only the current save, so any values from an earlier save are cleared.
  lastSideCopy_.clear();
  lastSaveToCopy_ = false;
  // One writer at a time: the program's own hold when it has one, else taken for this save.
  TFileLock lock(TFileLock::LockFileFor(name));
  // A failed lock with an error text means the lock file could not be created. Without an error
  // text, another program holds the lock.
  if (!lock.Lock(saveLockWait_)) {
    if (!lock.Error().empty())
      throw EMusicDatabaseException("Fehler beim Speichern: Die Sperrdatei " + lock.FileName() +
                                    " kann nicht angelegt werden (" + lock.Error() + ")");
    throw EMusicDatabaseException(DatabaseInUseText(name, lock) + " Sie wurde nicht gespeichert.");
  }
  // A file changed on disk since it was loaded is never overwritten unasked.
  std::string target = name;
  bool replaceChanged = false;
  // The on-disk file can only be compared when the stored identity was taken for this same name.
  if (identityFile_ == name) {
    // A file that is gone holds nothing to lose.
    const TFileIdentity now = FileIdentityOf(name);
    if (now.Exists && !(now == identity_)) {
      const std::string copy = SideCopyName(name, std::time(nullptr));
      if (AskChangedFile(messages_, "Die Datenbank", name, copy) == TChangedFileChoice::cfReplace) {
        replaceChanged = true;
        // The changed file stays under the copy's name; a hard link keeps the
        // name itself valid until our file replaces it.
        if (::link(name.c_str(), copy.c_str()) != 0 && ::rename(name.c_str(), copy.c_str()) != 0)
          throw EMusicDatabaseException("Fehler beim Speichern: Kann die geänderte Datenbank nicht als " + copy +
                                        " aufbewahren (" + std::strerror(errno) + ")");
        lastSideCopy_ = copy;
      } else {
        // The database is written to the side copy, and the changed file is left as it is.
        target = copy;
        lastSideCopy_ = copy;
        lastSaveToCopy_ = true;
      }
    }
  }
  bool cancelled = false;
  TFileIdentity written;
  // The return value is not used here; a cancel is read from the `cancelled` flag.
  WriteFileBeside(target, cancelled, written);
  // This assignment happens even on cancel, so a cancelled "save as" still switches the current
  // file name.
  if (!keepFileName) fileName_ = name;
  if (cancelled) {
    // After a replace, the changed file really sits under the copy's name, so the copy is kept on
    // record.
    if (!replaceChanged) lastSideCopy_.clear();
    lastSaveToCopy_ = false;
    return false;
  }
  // The stored identity and the move journal follow only a save to the database's own name, not a
  // save to a side copy.
  if (target == name) {
    identity_ = written;
    identityFile_ = name;
    // The saved file now holds the moved files' new names.
    ForgetJournaledMoves();
  }
  return true;
}

void TMusicDatabase::TakeFileIdentity() {
  identityFile_ = fileName_;
  identity_ = FileIdentityOf(fileName_);
}

void TMusicDatabase::SetAutoSave(int value) {
  // The value -1 and 0 are accepted, and only values above 0 start the timer. The timer is created
  // on first use. A later value of 0 or below keeps the timer but sets its interval to 0.
  if (value < -1) throw EMusicDatabaseException(std::to_string(value) + " ist kein gültiges AutoSave-Intervall.");
  autoSave_ = value;
  if (value > 0) {
    if (autoSaveTimer_ == nullptr) {
      autoSaveTimer_ = new TTimer(this, runtime_);
      autoSaveTimer_->SetName(Name() + "_AutoSave");
      autoSaveTimer_->OnTimer = [this](TComponent*) { AutoSaveTick(); };
    }
    autoSaveTimer_->SetInterval(static_cast<std::uint32_t>(value));
    autoSaveTimer_->SetEnabled(true);
  } else if (autoSaveTimer_ != nullptr) {
    autoSaveTimer_->SetInterval(0);
  }
}

void TMusicDatabase::AutoSaveTick() {
  // The timer is disabled while saving so that a nested tick cannot start a second save. Errors
  // are shown as messages, and an abort stays silent.
  autoSaveTimer_->SetEnabled(false);
  // A tick that falls into a running operation (the message loop runs during it)
  // waits for the next one instead of showing the busy message.
  if (!fileName_.empty() && !busy_) {
    try {
      SaveToFile(fileName_, false, false);
    } catch (const EMusicDatabaseAbort&) {
    } catch (const std::exception& e) {
      messages_.ErrMessage(e.what());
    }
  }
  if (autoSaveTimer_ != nullptr) autoSaveTimer_->SetEnabled(true);
}
