#pragma once
// Reading ahead while songs are added: a second thread walks the folder and
// reads the tags of the files found, in their order, while the calling thread
// adds them to the database. The second thread never touches the database;
// it hands over keys and tags through a bounded queue. Stopping (a cancel, an
// exception, the end of the scope) wakes and joins it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/database/folderwalk.h"
#include "metadata/id3tag.h"

// A song as read ahead: the tag ReadID3Tag gave, and whether the file was
// opened as a regular file.
struct TReadAheadSong {
  std::string Key;
  TID3Tag Tag;
  bool Regular = false;
};

struct TFolderWalkRequest {
  std::string Folder;
  bool WithSubdirs = true;
  TWalkMedia Media;
  std::vector<std::string> KnownKeys;
};

class TSongReadAhead {
public:
  // Songs (or walk messages) read ahead of the one being added, at most.
  static constexpr std::size_t kDepth = 32;

  // Reads the tags of `keys` in order. CD keys are not read (their medium is
  // asked for on the adding thread).
  explicit TSongReadAhead(std::vector<std::string> keys);
  // Walks the folder first, then reads the tags of the files found.
  explicit TSongReadAhead(TFolderWalkRequest walk);
  ~TSongReadAhead();
  TSongReadAhead(const TSongReadAhead&) = delete;
  TSongReadAhead& operator=(const TSongReadAhead&) = delete;

  // Walking: hands each folder entered to `progress` on the calling thread, in
  // order; true from it stops the walk. Returns false when stopped; `found`
  // then holds what was found until then.
  bool WaitForWalk(const TWalkProgress& progress, std::vector<std::string>& found);
  // True when the walk broke off by a failure of its own (not a cancel): the
  // caller walks again itself.
  bool WalkFailed() const { return walkFailed_; }
  // The song `index` of the list in order (indices only grow); nothing when it
  // was not read ahead: the caller reads it itself.
  std::optional<TReadAheadSong> Take(std::size_t index);
  // Stops the second thread and waits for it.
  void Stop();

private:
  struct TItem {
    std::size_t Index = 0;
    std::optional<TReadAheadSong> Song;
  };
  void Run(std::stop_token stop);
  void ReadTags(const std::stop_token& stop);
  // Waits for room in the queue; false when stopped.
  bool WaitForRoom(std::unique_lock<std::mutex>& lock, const std::stop_token& stop);
  // After an item is put in or taken out (under the lock).
  void Put();
  void Took();
  // The taker's sleep until `ready` (under the lock).
  template <class P>
  void TakerWait(std::unique_lock<std::mutex>& lock, P ready) {
    takerWaits_ = true;
    changed_.wait(lock, ready);
    takerWaits_ = false;
  }

  std::optional<TFolderWalkRequest> walk_;
  std::vector<std::string> keys_;  // owned by the second thread until walkDone_
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::pair<int, std::string>> folders_;  // walk messages
  std::deque<TItem> songs_;
  bool walkDone_ = false, walkStopped_ = false, walkFailed_ = false, finished_ = false;
  // Who sleeps: the other side wakes it only then (and the reader only once
  // the queue is half empty), so the threads do not take turns item by item.
  bool takerWaits_ = false, readerWaits_ = false;
  std::jthread thread_;  // last: started when everything above exists
};
