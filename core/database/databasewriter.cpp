// Writing the database file, the save command and auto-save.

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/database/databaseformat.h"
#include "core/database/musicdatabase.h"
#include "core/database/packtag.h"
#include "platform/byteorder.h"
#include "platform/filesync.h"
#include "toolsapi/paths.h"
#include "toolsapi/streams.h"
#include "toolsapi/text.h"

namespace {

// Collects the body in a buffer so that the compressor sees large blocks.
class TBodyWriter {
public:
  explicit TBodyWriter(TStream& dest) : dest_(dest) { buffer_.reserve(kFlushSize); }
  void Bytes(const void* data, std::size_t size) {
    buffer_.append(static_cast<const char*>(data), size);
    if (buffer_.size() >= kFlushSize) Flush();
  }
  void U32(std::uint32_t v) {
    std::uint8_t b[4];
    StoreLE32(b, v);
    Bytes(b, 4);
  }
  void I32(std::int64_t v) { U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v))); }
  // The text cut to `width` bytes at a character boundary, zero-padded.
  void Fixed(std::string_view text, std::size_t width) {
    const std::string cut = CutUtf8Bytes(text, width);
    buffer_.append(cut);
    buffer_.append(width - cut.size(), '\0');
    if (buffer_.size() >= kFlushSize) Flush();
  }
  void Text(std::string_view text) {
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
    if (!buffer_.empty()) dest_.WriteBuffer(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

private:
  static constexpr std::size_t kFlushSize = 256 * 1024;
  TStream& dest_;
  std::string buffer_;
};

void WriteOverview(TBodyWriter& w, const TDbStringList& list, std::size_t width) {
  w.U32(static_cast<std::uint32_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) {
    w.Fixed(list.Strings(i), width);
    w.I32(list.Objects(i));
  }
}

}  // namespace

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
    for (int b = 0; b < 4; ++b) header[13 + b] = static_cast<std::uint8_t>(n >> (8 * b));
    stream.WriteBuffer(header, sizeof header);

    std::uint32_t written = 0;
    bool cancelled = false;
    {
      TCompressionStream z(compression_, stream);
      TBodyWriter w(z);
      w.U32(static_cast<std::uint32_t>(updateFolders_.Count()));
      for (int i = 0; i < updateFolders_.Count(); ++i) w.Fixed(updateFolders_.Strings(i), kFolderTextWidth);
      WriteOverview(w, artists_, kNameOverviewTextWidth);
      WriteOverview(w, albums_, kNameOverviewTextWidth);
      WriteOverview(w, years_, kGroupOverviewTextWidth);
      WriteOverview(w, lengths_, kGroupOverviewTextWidth);
      w.U32(kWrittenGenreCount);
      for (std::uint32_t g = 0; g < kWrittenGenreCount; ++g)
        w.I32(static_cast<int>(g) < genres_.Count() ? genres_.Objects(static_cast<int>(g)) : 0);

      TPackedTag packed{};
      for (std::uint32_t i = 0; i < n; ++i) {
        if (i % kProgressStep == 0 &&
            Progress(static_cast<int>(i), static_cast<int>(n), -1, -1, true, true, "", 2)) {
          cancelled = true;
          break;
        }
        const TID3Tag& t = songs_[i]->Tag();
        PackTag(packed, t, 2);
        w.Bytes(packed.data(), packed.size());
        w.Text(IsValidUtf8(t.FileName) ? t.FileName : kRawKeyMarker + t.FileName);
        w.Text(t.Title);
        w.Text(t.Artist);
        w.Text(t.Album);
        w.Text(t.Comment);
        w.Text(t.FormatText);
        ++written;
      }
      w.Flush();
      z.Finish();
    }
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
  SetModified(false);
  return true;
}

bool TMusicDatabase::SaveToFile(const std::string& fileName, bool keepFileName, bool askName) {
  std::string name = fileName.empty() ? fileName_ : fileName;
  if (name.empty() || askName) {
    std::string chosen = name;
    if (!messages_.SaveFileDialog("Datenbank speichern unter", kDatabaseFilter, chosen)) return false;
    if (ExtractFileExtLower(chosen).empty()) chosen += kDatabaseExtension;
    name = chosen;
  }
  // The old file stays whole until the new one is complete on the disk: the data
  // goes to name.tmp, which is flushed and then renamed over the old file in one step.
  const std::string tmp = name + ".tmp";
  bool ok = false;
  try {
    TFileStream file(tmp, TFileMode::fmCreate);
    ok = WriteDatabase(file);
    if (ok) file.Sync();
  } catch (...) {
    std::remove(tmp.c_str());
    throw;
  }
  if (!keepFileName) fileName_ = name;
  if (!ok) {
    std::remove(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), name.c_str()) != 0)
    throw EMusicDatabaseException("Fehler beim Speichern: Kann " + name + ".tmp nicht in " + name + " umbenennen");
  SyncFolder(ExtractFileDir(name));
  return true;
}

void TMusicDatabase::SetAutoSave(int value) {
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
