#pragma once
// Collecting what the sound library plays for the spectrum display, in the
// process where it plays: a DSP unit (priority 303) taps each mixed block into
// the process's sample ring, and a thread copies the spectrum every 200 ms.
// With a shared block attached, both also go there for the other program.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/spectrum/dspblock.h"
#include "toolsapi/sharedmemory.h"

struct FSOUND_DSPUNIT;

inline constexpr int kDSPTapPriority = 303;
inline constexpr int kDSPSpectrumCopyMs = 200;

class TDSPCollectThread {
public:
  // `shared`: a block of kDSPSharedSize bytes that outlives the thread, or null.
  explicit TDSPCollectThread(void* shared = nullptr);
  // Terminates the thread and frees the DSP unit.
  ~TDSPCollectThread();
  TDSPCollectThread(const TDSPCollectThread&) = delete;
  TDSPCollectThread& operator=(const TDSPCollectThread&) = delete;

  // Called by the mixer for each block; passes the audio on unchanged.
  void Tap(const std::int16_t* stereo, int frames);

private:
  void Run();

  TDSPBlockView local_;
  std::atomic<std::uint8_t*> shared_;
  FSOUND_DSPUNIT* unit_ = nullptr;
  std::uint16_t index_ = 0;  // mixer thread only
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// The player program's side of the display (command 36): an identifier opens
// the manager's block "Zub DSP " by name and identifier and starts collecting
// into it; -1 stops collecting and releases the block. While collecting, the
// sound library's FFT unit runs, so the block gets a spectrum. Main thread only.
class TDSPSharedCollector {
public:
  ~TDSPSharedCollector() { Command(-1); }
  // Returns an empty text, or the German reason the block was refused.
  std::string Command(std::int32_t id);
  bool Collecting() const { return thread_ != nullptr; }
  // Switches the FFT unit on while collecting, off otherwise. The unit exists
  // only while the library is initialised: call again once it is (playing starts).
  void SyncSpectrum();

private:
  std::unique_ptr<TDSPCollectThread> thread_;
  std::unique_ptr<TSharedMemory> block_;
};
