// TPlayList and its files: loading, saving by extension, the link folder.

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>
#include <unistd.h>

#include "core/database/musicdatabase.h"
#include "core/playlist/playlist.h"
#include "core/playlist/playlistfiles.h"
#include "platform/filelock.h"
#include "toolsapi/atomicfile.h"
#include "toolsapi/changedfile.h"
#include "toolsapi/paths.h"
#include "toolsapi/streams.h"

namespace fs = std::filesystem;

namespace {

constexpr mode_t kPlayListFileMode = 0644;
// How long a save waits for another program's save of the same list.
constexpr std::int64_t kSaveLockWaitMs = 5000;

// Falls back to "/" when the working folder cannot be read, so relative names in a list still get
// an absolute prefix.
std::string CurrentFolder() {
  std::error_code ec;
  const fs::path dir = fs::current_path(ec);
  return ec ? std::string("/") : dir.string();
}

}  // namespace

// The list is cleared first. One ctAdded notice with index -1 fires whether reading finishes or
// throws, and the exception is then rethrown.
void TPlayList::ReadEntries(TStream& stream, const std::string& folder) {
  Clear();
  try {
    ReadPlayList(stream, folder, [this](std::string key, std::unique_ptr<TID3Tag> song) {
      entries_.push_back(TEntry{std::move(key), std::move(song)});
    });
  } catch (...) {
    // The views show what was read before the failure.
    FireChange(-1, TChangeType::ctAdded);
    throw;
  }
  FireChange(-1, TChangeType::ctAdded);
}

// Relative names resolve against the working folder here, not against a list file's folder.
void TPlayList::LoadFromStream(TStream& stream) { ReadEntries(stream, CurrentFolder()); }

// An empty name only forgets the file name and keeps the entries. If reading throws, the old name
// and identity stay, because both are assigned after ReadEntries returns.
void TPlayList::SetPlayListFileName(const std::string& fileName) {
  if (!fileName.empty()) {
    // Relative names in a list are relative to the list's own folder.
    std::error_code ec;
    const fs::path absolute = fs::absolute(fileName, ec);
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    ReadEntries(stream, ec ? CurrentFolder() : absolute.parent_path().string());
    // The identity is taken from the handle that was just read, so a later SaveToFile can tell
    // whether another program has changed the file since.
    identity_ = FileIdentityOf(stream.Handle());
    identityFile_ = fileName;
  }
  playListFileName_ = fileName;
}

// The bytes are built before the lock is taken. The own format stores keys and records, so only
// the other formats need ResolveForSave paths.
void TPlayList::SaveToFile(const std::string& fileName) {
  const TPlayListFormat format = PlayListFormatForFile(fileName);
  std::vector<TPlayListWriteEntry> items;
  items.reserve(entries_.size());
  for (int i = 0; i < Count(); ++i) {
    const TEntry& e = entries_[static_cast<std::size_t>(i)];
    items.push_back({e.Key, e.Record.get(), format == TPlayListFormat::pfOwn ? std::string() : ResolveForSave(i)});
  }
  const std::string data = WritePlayList(format, items);
  lastSideCopy_.clear();
  TFileLock lock(TFileLock::LockFileFor(fileName));
  // Waits up to 5 s. The message tells a busy list apart from a lock file that could not be
  // created.
  if (!lock.Lock(kSaveLockWaitMs)) {
    const std::string holder = lock.HolderName();
    throw EPlayListException(
        lock.Error().empty()
            ? "Die PlayList " + fileName + " wird gerade von einem anderen Programm" +
                  (holder.empty() ? std::string() : " (" + holder + ")") + " geschrieben."
            : "Die Sperrdatei " + lock.FileName() + " kann nicht angelegt werden (" + lock.Error() + ")");
  }
  std::string target = fileName;
  // The change check runs only when this exact name was last read or written by this list.
  if (identityFile_ == fileName) {
    const TFileIdentity now = FileIdentityOf(fileName);
    if (now.Exists && !(now == identity_)) {
      const std::string copy = SideCopyName(fileName, std::time(nullptr));
      lastSideCopy_ = copy;
      // On replace, the other program's version is kept under the side-copy name before the
      // overwrite. Otherwise the new data goes to the side copy and the changed file is left as it
      // is.
      if (AskChangedFile(messages_, "Die PlayList", fileName, copy) == TChangedFileChoice::cfReplace) {
        // A hard link leaves the original in place; rename moves it away. Either way
        // WriteFileAtomic then writes fileName.
        if (::link(fileName.c_str(), copy.c_str()) != 0 && ::rename(fileName.c_str(), copy.c_str()) != 0)
          throw EPlayListException("Die geänderte PlayList kann nicht als " + copy + " aufbewahrt werden (" +
                                   std::strerror(errno) + ")");
      } else {
        target = copy;
      }
    }
  }
  WriteFileAtomic(target, data, kPlayListFileMode);
  // After writing the side copy the old identity stays, so the next save of fileName asks again.
  if (target == fileName) {
    identity_ = FileIdentityOf(fileName);
    identityFile_ = fileName;
  }
  playListFileName_ = fileName;
}

void TPlayList::SaveAsLinkList(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec))
    throw EPlayListException("Der Ordner " + folder + " kann nicht erstellt werden (" + ec.message() + ")");
  std::set<std::string> made;
  for (int i = 0; i < Count(); ++i) {
    std::string path;
    if (musicDatabase_ != nullptr) {
      TID3Tag song;
      GetEntrySong(i, false, song, true);
      // An entry whose key the database cannot resolve gets an empty path and is skipped.
      if (!musicDatabase_->ResolveKey(Entry(i), false, path)) path.clear();
    } else {
      path = Entry(i);
    }
    if (path.empty()) continue;
    const fs::path target = fs::absolute(path, ec);
    // Entries whose path cannot be made absolute get no link.
    if (ec) continue;
    // Two entries with the same file name get "name (2).mp3", ... ; an older
    // link of the same name is replaced, any other file there is kept.
    const std::string base = ExtractFileBaseName(path);
    const std::string ext = fs::path(path).extension().string();
    fs::path link;
    // For example, a/x.mp3 then b/x.mp3 become "x.mp3" and "x (2).mp3". If a regular file "x.mp3"
    // already exists, the first entry gets "x (2).mp3".
    for (int n = 1;; ++n) {
      const std::string name = n == 1 ? ExtractFileName(path) : base + " (" + std::to_string(n) + ")" + ext;
      link = fs::path(folder) / name;
      if (made.contains(name)) continue;
      const fs::file_status st = fs::symlink_status(link, ec);
      if (!fs::exists(st) || fs::is_symlink(st)) {
        made.insert(name);
        break;
      }
    }
    // The error from remove is discarded, because create_symlink resets ec on success.
    fs::remove(link, ec);
    fs::create_symlink(target, link, ec);
    if (ec)
      throw EPlayListException("Die Verknüpfung " + link.string() + " kann nicht erstellt werden (" +
                               ec.message() + ")");
  }
}
