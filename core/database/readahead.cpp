/*
 * Runs a second thread that either reads the tags of a given key list or first walks a folder and
 * then reads the tags of the files it found. It hands folder messages and read songs to the
 * calling thread through two deques guarded by one mutex and one condition variable. The reader
 * blocks in WaitForRoom once both deques together hold kDepth entries, and it resumes only at
 * half. The taker blocks in TakerWait inside WaitForWalk and Take. Put and Took notify only when
 * the other side has flagged that it sleeps.
 */
#include "core/database/readahead.h"

#include <utility>

#include "core/database/songkeys.h"
#include "metadata/readid3tag.h"

// walkDone_ starts true because there is no walk: WaitForWalk returns the keys at once, and Run
// goes straight to ReadTags.
TSongReadAhead::TSongReadAhead(std::vector<std::string> keys)
    : keys_(std::move(keys)), walkDone_(true), thread_([this](std::stop_token stop) { Run(stop); }) {}

TSongReadAhead::TSongReadAhead(TFolderWalkRequest walk)
    : walk_(std::move(walk)), thread_([this](std::stop_token stop) { Run(stop); }) {}

TSongReadAhead::~TSongReadAhead() { Stop(); }

void TSongReadAhead::Stop() {
  // After the first join the thread is no longer joinable, so the destructor's call after an
  // explicit Stop returns here.
  if (!thread_.joinable()) return;
  thread_.request_stop();
  {
    // Under the lock: a waiter between its check and its sleep cannot miss it.
    std::lock_guard lock(mutex_);
  }
  changed_.notify_all();
  thread_.join();
}

bool TSongReadAhead::WaitForRoom(std::unique_lock<std::mutex>& lock, const std::stop_token& stop) {
  // Below kDepth there is room without waiting. For example, with kDepth 32 and 31 items queued,
  // one more is put. At 32 the reader sleeps until the taker has drained the deques to 16.
  if (folders_.size() + songs_.size() < kDepth) return !stop.stop_requested();
  readerWaits_ = true;
  // The stop_token overload also wakes on request_stop and returns the predicate's value, so a
  // stop while the queue is still full yields false.
  const bool room = changed_.wait(lock, stop, [&] { return folders_.size() + songs_.size() <= kDepth / 2; });
  readerWaits_ = false;
  return room;
}

void TSongReadAhead::Put() {
  if (takerWaits_) changed_.notify_all();
}

void TSongReadAhead::Took() {
  if (readerWaits_ && folders_.size() + songs_.size() <= kDepth / 2) changed_.notify_all();
}

void TSongReadAhead::Run(std::stop_token stop) {
  try {
    if (walk_) {
      std::vector<std::string> found;
      const bool stopped = [&] {
        WalkMusicFolder(walk_->Folder, walk_->WithSubdirs, walk_->Media, walk_->KnownKeys,
                        [&](int folders, const std::string& folder) {
                          std::unique_lock lock(mutex_);
                          // On a stop the callback returns true, as a progress callback does on a
                          // cancel.
                          if (!WaitForRoom(lock, stop)) return true;
                          folders_.emplace_back(folders, folder);
                          Put();
                          return false;
                        },
                        found);
        return stop.stop_requested();
      }();
      // keys_ and walkDone_ are set under the lock, and only after every folder message was
      // queued, so WaitForWalk sees all messages before the finished key list.
      std::lock_guard lock(mutex_);
      keys_ = std::move(found);
      walkDone_ = true;
      walkStopped_ = stopped;
      changed_.notify_all();
      // A stopped walk reads no tags, and finished_ lets Take return nothing at once.
      if (stopped) {
        finished_ = true;
        return;
      }
    }
    ReadTags(stop);
  } catch (...) {
    // Out of memory and the like: what was not handed over is read by the caller.
  }
  std::lock_guard lock(mutex_);
  // An exception during the walk leaves walkDone_ false; marking the walk failed wakes
  // WaitForWalk, and WalkFailed then sends the caller to its own scan.
  if (!walkDone_) {
    walkDone_ = true;
    walkStopped_ = true;
    walkFailed_ = true;
  }
  finished_ = true;
  changed_.notify_all();
}

void TSongReadAhead::ReadTags(const std::stop_token& stop) {
  TReadID3TagOptions options;
  options.AddTime = 0;
  // Every index gets an item in order, CD keys included with no song, so Take can match items to
  // indices.
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    {
      std::unique_lock lock(mutex_);
      if (!WaitForRoom(lock, stop)) return;
    }
    TItem item;
    item.Index = i;
    if (!IsCDKey(keys_[i])) {
      TReadAheadSong song;
      song.Key = keys_[i];
      bool opened = false;
      options.Opened = &opened;
      // The tag is read outside the lock, so Take is not held up by file access.
      ReadID3Tag(song.Key, song.Tag, options);
      song.Regular = opened;
      item.Song = std::move(song);
    }
    std::lock_guard lock(mutex_);
    songs_.push_back(std::move(item));
    Put();
  }
}

bool TSongReadAhead::WaitForWalk(const TWalkProgress& progress, std::vector<std::string>& found) {
  std::unique_lock lock(mutex_);
  for (;;) {
    TakerWait(lock, [&] { return !folders_.empty() || walkDone_; });
    if (!folders_.empty()) {
      auto [count, folder] = std::move(folders_.front());
      folders_.pop_front();
      Took();
      lock.unlock();
      // The progress callback runs with the lock released, so the walk goes on meanwhile.
      const bool cancel = progress && progress(count, folder);
      if (cancel) {
        Stop();
        // Stop has joined the thread by now, and keys_ holds what Run stored from the walk before
        // finishing.
        found = keys_;
        return false;
      }
      lock.lock();
      continue;
    }
    // Walk messages were all handed over before the walk was marked done.
    found = keys_;
    return !walkStopped_;
  }
}

std::optional<TReadAheadSong> TSongReadAhead::Take(std::size_t index) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Items below index were passed over by the caller and are dropped, each drop possibly waking
    // the reader.
    while (!songs_.empty() && songs_.front().Index < index) {
      songs_.pop_front();
      Took();
    }
    if (!songs_.empty()) {
      // A front item past index means this song is not queued, so the caller reads it itself.
      if (songs_.front().Index != index) return std::nullopt;
      auto song = std::move(songs_.front().Song);
      songs_.pop_front();
      Took();
      return song;
    }
    if (finished_) return std::nullopt;
    TakerWait(lock, [&] { return !songs_.empty() || finished_; });
  }
}
