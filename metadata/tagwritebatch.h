#pragma once
// Grouped tag saves. While a TTagWriteBatch lives, the tag saves of its thread
// (SaveID3Tag) are collected instead of being flushed one by one; a group of
// at most maxFiles files or maxAge is then made durable together:
//   1. the undo journal (metadata/writejournal.h) of all its writes is written
//      and flushed once;
//   2. the regions are written in place, unflushed (new files beside their
//      targets were written when the save was collected);
//   3. one syncfs per filesystem touched;
//   4. when there are new files beside targets: all renames, another syncfs;
//   5. the journal is emptied.
// A group flushed because it is full or old leaves step 3 to a second thread
// while the next group is collected; the journal is emptied once that sync is
// done, before the next group's entries go into it. Flush() and the end of the
// batch wait for it.
// A crash loses at most the group's tag changes, and every file is left old or
// new (the journal puts it back), never mixed. Saves outside a batch keep their
// own flush each.

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "metadata/writejournal.h"

struct stat;

inline constexpr std::size_t kBatchMaxFiles = 500;
inline constexpr std::chrono::milliseconds kBatchMaxAge{1000};

class TTagWriteBatch {
public:
  // The journal goes into `journalFolder`. A batch made while another is
  // current on this thread joins that one (and does nothing of its own).
  explicit TTagWriteBatch(const std::string& journalFolder, std::size_t maxFiles = kBatchMaxFiles,
                          std::chrono::milliseconds maxAge = kBatchMaxAge);
  // Flushes what is left and removes the journal.
  ~TTagWriteBatch();
  TTagWriteBatch(const TTagWriteBatch&) = delete;
  TTagWriteBatch& operator=(const TTagWriteBatch&) = delete;

  // The batch of the calling thread, or null.
  static TTagWriteBatch* Current();

  // Makes everything collected durable; false when a write failed (that file
  // is then left as it was) or a sync failed.
  bool Flush();
  // Flushes when the group is full or old enough (called between saves).
  bool FlushIfDue();
  // True when a save of `path` (as resolved) is waiting.
  bool Holds(const std::string& path) const { return queuedPaths_.count(path) != 0; }
  // True the first time a folder is named in this group: it is tidied then.
  bool FirstInFolder(const std::string& folder) { return tidied_.insert(folder).second; }
  // The real path of `fileName` (links resolved) and, when it is no link, its
  // lstat (`haveStat`); the folder's real path is looked up once per group.
  std::string RealPathOf(const std::string& fileName, struct stat& st, bool& haveStat);

  // A region of a file written in place: its bytes now and its new ones.
  struct TRegion {
    std::uint64_t Offset = 0;
    std::vector<std::uint8_t> OldBytes, NewBytes;
  };
  // Collects the regions of a file written in place (only the last may reach
  // past the old end). `file` is the open file (its identity is taken).
  void QueueInPlace(const std::string& path, int file, std::uint64_t oldSize, std::uint64_t newSize,
                    std::vector<TRegion> regions);
  // Notes that a new file beside `target` is about to be written (unflushed:
  // a process that dies leaves it known to the journal).
  void NoteTemp(const std::string& target);
  // Collects a complete, unflushed new file beside `target` to rename over it.
  void QueueRename(const std::string& temp, const std::string& target);

  // Counts, for tests and the benchmark.
  std::size_t Queued() const { return queuedPaths_.size(); }
  int FailedWrites() const { return failed_; }

private:
  struct TInPlace {
    std::vector<TJournalEntry> Undo;  // one per region
    std::vector<TRegion> Regions;
  };

  void Collected(const std::string& path);
  // `wait`: the last sync is done before returning, else on a second thread.
  bool FlushGroup(bool wait);
  // Waits for the sync on the second thread and empties the journal when it
  // succeeded; false when it failed.
  bool FinishSync();
  bool WriteInPlace(const TInPlace& w, bool flushEach, std::map<std::uint64_t, std::string>& filesystems);

  bool joined_ = false;
  TTagWriteBatch* outer_ = nullptr;
  std::size_t maxFiles_;
  std::chrono::milliseconds maxAge_;
  std::chrono::steady_clock::time_point first_{};
  TWriteJournal journal_;
  std::vector<TInPlace> inPlace_;
  std::vector<std::pair<std::string, std::string>> renames_;  // temp, target
  std::set<std::string> queuedPaths_, tidied_;
  std::map<std::string, std::string> realFolders_;
  int failed_ = 0;
  bool syncOk_ = true;
  std::jthread syncer_;  // the sync of the group flushed last, while it runs
};
