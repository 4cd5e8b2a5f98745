#pragma once
// A PCM output device: blocks are queued, played in order on the device's own
// thread, and reported done by id, either to a callback (called on the device
// thread) or into a list the owner polls with TakeFinished/WaitFinished.
//
// States: open (after construction) → closed (Close or destruction). A failing
// output (write error) reports every queued block done and makes Queue and
// Drain throw its message from then on. Reset and Close drop the queued blocks;
// dropped blocks count as done as well. Every id is reported exactly once.
//
// Threading: every member may be called from any thread. The done callback runs
// on the device thread without internal locks held; it may call Queue,
// TakeFinished, Position and the volume members, but not Reset, Drain or Close.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/audiobackend.h"
#include "platform/audioformat.h"

class TAudioDevice {
public:
  using TBlockId = std::uint64_t;
  using TDoneCallback = std::function<void(TBlockId)>;

  // Validates the format, takes the backend and starts the device thread. With
  // `onDone` set, finished ids go to it instead of the TakeFinished list.
  TAudioDevice(std::unique_ptr<TAudioBackend> backend, const TAudioFormat& format,
               TDoneCallback onDone = {});
  ~TAudioDevice();
  TAudioDevice(const TAudioDevice&) = delete;
  TAudioDevice& operator=(const TAudioDevice&) = delete;

  const TAudioFormat& Format() const { return format_; }
  std::string Description() const { return backend_->Description(); }

  // Queues a block of whole sample frames; the device takes it over (or copies
  // it). Returns the block's id (ids count up from 1). Throws EAudioException
  // when the device is closed or failed or the block holds a partial frame.
  TBlockId Queue(std::vector<std::uint8_t>&& block);
  TBlockId Queue(std::span<const std::uint8_t> block);

  // The ids finished since the last call, in the order they finished.
  std::vector<TBlockId> TakeFinished();
  // Waits up to `timeoutMs` until a finished id is waiting; true when one is.
  bool WaitFinished(std::uint32_t timeoutMs);
  // Blocks queued or playing and not yet reported done.
  std::size_t QueuedCount() const;

  // Stops playing at once and drops every queued block; when it returns the
  // dropped blocks have been reported done and the position is 0.
  void Reset();
  // Blocks until every queued block has been played and heard. Throws the
  // output's error when it failed.
  void Drain();
  // Drops what is queued, ends the thread and closes the output. Idempotent;
  // throws when the output cannot be finished (a WAV file whose sizes cannot
  // be written). The destructor closes and swallows that error.
  void Close();
  bool IsOpen() const;

  // Sample frames played since opening or the last Reset.
  std::uint64_t Position() const;

  // Volume word: low 16 bits left, high 16 bits right, 0xFFFF loudest.
  // False when the device has no volume control.
  bool CanSetVolume(bool& separate) const;
  bool SetVolume(std::uint32_t volume);
  bool GetVolume(std::uint32_t& volume) const;

  // Empty while the output works; else the German message of its failure.
  std::string Error() const;

private:
  struct TBlock {
    TBlockId Id = 0;
    std::vector<std::uint8_t> Data;
  };

  void Run();
  void DropAll(std::vector<TBlockId>& done);  // mutex_ held
  void Deliver(std::vector<TBlockId>& done);  // mutex_ not held
  void RefuseOnDeviceThread() const;

  std::unique_ptr<TAudioBackend> backend_;
  const TAudioFormat format_;
  const TDoneCallback onDone_;
  TAudioVolumeControl volumeControl_ = TAudioVolumeControl::vcNone;
  bool volumeSeparate_ = false;

  mutable std::mutex mutex_;
  std::condition_variable wake_;      // device thread: work, requests
  std::condition_variable changed_;   // callers: finished ids, acknowledgements
  std::deque<TBlock> queue_;
  std::size_t pending_ = 0;           // queued and not yet reported done
  std::vector<TBlockId> finished_;
  TBlockId nextId_ = 1;
  std::uint64_t resetRequested_ = 0, resetDone_ = 0;
  std::uint64_t drainRequested_ = 0, drainDone_ = 0;
  bool stop_ = false;
  bool closed_ = false;
  std::string error_;
  std::uint32_t softVolume_ = kAudioVolumeMax;

  std::mutex closeMutex_;             // serialises Close
  std::thread thread_;
  std::thread::id threadId_;
};
