/*
 * Collects the tag saves of one thread and makes them durable in groups. The first batch made on a
 * thread becomes current through a thread-local pointer, and any later batch on that thread
 * forwards its calls to it. Saves enter through QueueInPlace and QueueRename. FlushIfDue decides
 * when a group is due, and FlushGroup then journals the undo entries, writes the regions, syncs
 * each touched filesystem once and renames new files over their targets. The sync of a group
 * flushed early can run on a second thread, and FinishSync joins it before the journal is appended
 * to or cleared again.
 */
#include "metadata/tagwritebatch.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <system_error>

#include "platform/filesync.h"
#include "platform/uniquefd.h"

namespace {

// The outermost live batch of this thread. Nested batches never set it, and only the outermost one
// resets it in its destructor.
thread_local TTagWriteBatch* current = nullptr;

// True only when every requested byte was read: a short read and an error (negative) both give
// false.
bool ReadExact(int fd, std::uint64_t offset, std::vector<std::uint8_t>& out) {
  return PReadFully(fd, offset, out) == static_cast<std::int64_t>(out.size());
}

// One syncfs per filesystem, through a folder on it. False when one fails.
bool SyncFileSystems(const std::map<std::uint64_t, std::string>& filesystems) {
  // A failing folder does not stop the loop, so every filesystem is still synced and only the
  // result turns false.
  bool ok = true;
  for (const auto& [dev, folder] : filesystems) {
    TUniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0 || !SyncFileSystem(fd.Get())) ok = false;
  }
  return ok;
}

// Keyed by device number, so several targets on one filesystem keep the first folder seen and
// cause one syncfs. A folder that stat cannot reach is skipped without a trace.
void AddFileSystemOf(const std::string& path, std::map<std::uint64_t, std::string>& filesystems) {
  const std::string folder = FolderOfPath(path);
  struct stat st{};
  if (::stat(folder.c_str(), &st) == 0) filesystems.emplace(static_cast<std::uint64_t>(st.st_dev), folder);
}

}  // namespace

TTagWriteBatch::TTagWriteBatch(const std::string& journalFolder, std::size_t maxFiles,
                               std::chrono::milliseconds maxAge)
    : maxFiles_(maxFiles), maxAge_(maxAge), journal_(journalFolder, "tags") {
  // A joined batch only keeps outer_ and forwards to it, so it never appends to its own journal
  // and its journal file is never created.
  if (current != nullptr) {
    joined_ = true;
    outer_ = current;
  } else {
    current = this;
  }
}

// Only the outermost batch flushes here. It clears the thread's pointer, then removes the journal
// file only when it is empty, so entries left by a failed sync stay on disk for recovery.
TTagWriteBatch::~TTagWriteBatch() {
  if (joined_) return;
  Flush();
  current = nullptr;
  if (journal_.Empty()) journal_.Remove();
}

TTagWriteBatch* TTagWriteBatch::Current() { return current; }

// Fast path: a plain name in a named folder that is no link. Only the folder goes through
// realpath, once per group via realFolders_, and st is the file's lstat. Everything else goes
// through realpath on the whole name: no slash, a name directly under "/", an empty name, "." or
// "..", a failed lstat, or a link. The name comes back unchanged when realpath fails, and haveStat
// is then false. A folder that resolves to "/" gives "/a.mp3", not "//a.mp3".
std::string TTagWriteBatch::RealPathOf(const std::string& fileName, struct stat& st, bool& haveStat) {
  haveStat = false;
  const auto slash = fileName.rfind('/');
  const std::string name = slash == std::string::npos ? std::string() : fileName.substr(slash + 1);
  if (slash == std::string::npos || slash == 0 || name.empty() || name == "." || name == ".." ||
      ::lstat(fileName.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(fileName.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : fileName;
  }
  const std::string folder = fileName.substr(0, slash);
  auto it = realFolders_.find(folder);
  if (it == realFolders_.end()) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
    if (!real) return fileName;
    it = realFolders_.emplace(folder, std::string(real.get())).first;
  }
  haveStat = true;
  return it->second == "/" ? "/" + name : it->second + "/" + name;
}

// The group's age starts at its first save. Queued counts distinct paths, so a file saved twice
// counts once although both saves are kept.
void TTagWriteBatch::Collected(const std::string& path) {
  if (queuedPaths_.empty()) first_ = std::chrono::steady_clock::now();
  queuedPaths_.insert(path);
}

// Example: with maxFiles 500 the 500th distinct path makes the group due, and with maxAge 1000 ms
// a single file queued a second ago is due as well. A due group is flushed without waiting for its
// sync.
bool TTagWriteBatch::FlushIfDue() {
  if (joined_) return outer_->FlushIfDue();
  if (Queued() == 0) return true;
  if (Queued() >= maxFiles_ || std::chrono::steady_clock::now() - first_ >= maxAge_) return FlushGroup(false);
  return true;
}

// True when no sync is running; otherwise the outcome of that sync, which FlushGroup folds into
// its own result.
bool TTagWriteBatch::FinishSync() {
  if (!syncer_.joinable()) return true;
  syncer_.join();
  // What could not be made durable stays journaled for the next start.
  if (syncOk_) journal_.Clear();
  return syncOk_;
}

// One undo entry per region, each carrying the open file's device and inode so replay and
// WriteInPlace can tell a replaced file. The new bytes are kept only as length and CRC, which is
// enough to tell on recovery whether a region was completely written.
void TTagWriteBatch::QueueInPlace(const std::string& path, int file, std::uint64_t oldSize, std::uint64_t newSize,
                                  std::vector<TRegion> regions) {
  if (joined_) return outer_->QueueInPlace(path, file, oldSize, newSize, std::move(regions));
  struct stat st{};
  ::fstat(file, &st);
  TInPlace w;
  for (const auto& r : regions) {
    TJournalEntry e;
    e.Kind = TJournalEntry::TKind::InPlace;
    e.Path = path;
    e.Device = static_cast<std::uint64_t>(st.st_dev);
    e.Inode = static_cast<std::uint64_t>(st.st_ino);
    e.OldSize = oldSize;
    e.NewSize = newSize;
    e.Offset = r.Offset;
    e.OldBytes = r.OldBytes;
    e.NewLength = static_cast<std::uint32_t>(r.NewBytes.size());
    e.NewChecksum = Crc32(r.NewBytes);
    w.Undo.push_back(std::move(e));
  }
  w.Regions = std::move(regions);
  inPlace_.push_back(std::move(w));
  Collected(path);
}

// The note has no temp name, so on replay it only lets RemoveDeadTempFiles run for the target. It
// is appended unflushed.
void TTagWriteBatch::NoteTemp(const std::string& target) {
  if (joined_) return outer_->NoteTemp(target);
  // Emptying the journal after the last group's sync must not take this note along.
  FinishSync();
  TJournalEntry e;
  e.Kind = TJournalEntry::TKind::Rename;
  e.Path = target;
  journal_.Append({e}, false);
}

// The temp file is already written; only the rename waits for the flush. The group counts it under
// its target.
void TTagWriteBatch::QueueRename(const std::string& temp, const std::string& target) {
  if (joined_) return outer_->QueueRename(temp, target);
  renames_.emplace_back(temp, target);
  Collected(target);
}

// Reopens by path instead of using the descriptor given at queue time. The non-blocking exclusive
// flock makes a file held by another save fail at once instead of waiting. It returns false and
// leaves the file untouched when open, lock or fstat fails, when the identity or size changed, or
// when any region no longer holds its OldBytes.
bool TTagWriteBatch::WriteInPlace(const TInPlace& w, bool flushEach,
                                  std::map<std::uint64_t, std::string>& filesystems) {
  const TJournalEntry& u = w.Undo.front();
  NoteFileCall(TFileCall::OpenForWrite);
  TUniqueFd fd(::open(u.Path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0 || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return false;
  // Changed by someone else since the save was collected: left alone.
  struct stat st{};
  if (::fstat(fd.Get(), &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != u.Device ||
      static_cast<std::uint64_t>(st.st_ino) != u.Inode || static_cast<std::uint64_t>(st.st_size) != u.OldSize)
    return false;
  for (const auto& r : w.Regions) {
    std::vector<std::uint8_t> there(r.OldBytes.size());
    if (!ReadExact(fd.Get(), r.Offset, there) || there != r.OldBytes) return false;
  }
  // Regions are written in order up to the first failure. On a failure, or on a failed data sync
  // when no journal protects the group, every region gets its old bytes back. The file is then
  // truncated to its old size, which undoes a last region that reached past the old end.
  std::size_t done = 0;
  while (done < w.Regions.size() && PWriteFully(fd.Get(), w.Regions[done].Offset, w.Regions[done].NewBytes)) ++done;
  if (done < w.Regions.size() || (flushEach && !SyncFileData(fd.Get()))) {
    for (std::size_t i = 0; i < w.Regions.size(); ++i) PWriteFully(fd.Get(), w.Regions[i].Offset, w.Regions[i].OldBytes);
    TruncateFile(fd.Get(), u.OldSize);
    if (flushEach) SyncFileData(fd.Get());
    return false;
  }
  // Only a file that was written adds its filesystem to the later syncfs.
  filesystems.emplace(static_cast<std::uint64_t>(st.st_dev), FolderOfPath(u.Path));
  return true;
}

bool TTagWriteBatch::Flush() {
  if (joined_) return outer_->Flush();
  return FlushGroup(true);
}

// The previous group's sync is joined first, so its Clear cannot wipe this group's entries. An
// empty group returns only that previous outcome.
bool TTagWriteBatch::FlushGroup(bool wait) {
  const bool lastSynced = FinishSync();
  if (Queued() == 0) return lastSynced;
  std::vector<TJournalEntry> entries;
  entries.reserve(Queued());
  for (const auto& w : inPlace_) entries.insert(entries.end(), w.Undo.begin(), w.Undo.end());
  for (const auto& [temp, target] : renames_) {
    TJournalEntry e;
    e.Kind = TJournalEntry::TKind::Rename;
    e.Path = target;
    e.Other = temp;
    entries.push_back(std::move(e));
  }
  // Without a journal every file is made durable on its own, as a single save is.
  // Appended after the notes of new files beside: those stay known until the group is done.
  const bool journaled = journal_.Append(entries);
  // ok records failed writes and renames, synced records failed syncs. Together with lastSynced
  // they form the result.
  bool ok = true, synced = true;
  std::map<std::uint64_t, std::string> filesystems;
  // With a journal the regions are written unflushed and rely on the syncfs below. Without one,
  // each file is data-synced on its own.
  for (const auto& w : inPlace_)
    if (!WriteInPlace(w, !journaled, filesystems)) {
      ++failed_;
      ok = false;
    }
  // The temp files are made durable before any rename: by syncfs when journaled, each by a data
  // sync otherwise. This way a rename never shows a new file that is still incomplete under the
  // target's name. A failed rename deletes the temp and counts as a failed write.
  if (!renames_.empty()) {
    for (const auto& r : renames_) AddFileSystemOf(r.second, filesystems);
    if (journaled) {
      if (!SyncFileSystems(filesystems)) synced = false;
    } else {
      for (const auto& r : renames_) {
        TUniqueFd fd(::open(r.first.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.Get() >= 0) SyncFileData(fd.Get());
      }
    }
    for (const auto& [temp, target] : renames_) {
      if (!RenameFile(temp, target)) {
        ::unlink(temp.c_str());
        ++failed_;
        ok = false;
      } else if (!journaled) {
        SyncFolder(FolderOfPath(target));
      }
    }
  }
  // This syncfs also covers the renames. With wait it runs here; otherwise it runs on syncer_.
  if (journaled && wait) {
    if (!SyncFileSystems(filesystems)) synced = false;
    // What could not be made durable stays journaled for the next start.
    if (synced) journal_.Clear();
  } else if (journaled) {
    // syncOk_ is set before the thread starts and read by FinishSync only after the join. The
    // lambda copies filesystems because the local map ends with this call.
    syncOk_ = false;
    try {
      syncer_ = std::jthread([this, filesystems] { syncOk_ = SyncFileSystems(filesystems); });
    } catch (const std::system_error&) {
      // No thread to be had: synced here.
      syncOk_ = SyncFileSystems(filesystems);
      if (syncOk_) journal_.Clear();
      else synced = false;
    }
  }
  // The folder cache and the tidied set are reset too, so the next group resolves and tidies its
  // folders anew. failed_ keeps counting across groups.
  inPlace_.clear();
  renames_.clear();
  queuedPaths_.clear();
  tidied_.clear();
  realFolders_.clear();
  return ok && synced && lastSynced;
}
