/*
 * Feeds the spectrum display from the sound library's mixer. A DSP callback hands each mixed
 * stereo block to TDSPCollectThread::Tap, which downmixes it to mono and writes it, the library's
 * latest spectrum and the new block index into the process's ring and, when one is attached, the
 * shared block. The thread itself only copies the process's spectrum into the shared block every
 * 200 ms. TDSPSharedCollector drives this in the player program: each command ends the current
 * thread before the block it writes into, then opens a new block and thread for an identifier of 0
 * or more, and switches the FFT unit to match.
 */
#include "core/spectrum/dspcollect.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "core/playback/fmodplaysound.h"
#include "platform/fmod/fmod.h"

namespace {

// The mixer's DSP callback: `user` is the collection thread given at creation and `length` is the
// block's frame count. The buffer goes back untouched, so the tap changes nothing that is heard.
void* TapCallback(void* original, void* buffer, int length, void* user) {
  (void)original;
  static_cast<TDSPCollectThread*>(user)->Tap(static_cast<const std::int16_t*>(buffer), length);
  return buffer;
}

}  // namespace

TDSPCollectThread::TDSPCollectThread(void* shared)
    : local_(ProcessDSPBlock().View().Base()), shared_(static_cast<std::uint8_t*>(shared)) {
  // What the ring holds so far goes along, so the other side has a whole ring at once.
  if (shared != nullptr) TDSPBlockView(shared).CopyFrom(local_);
  // From here on the mixer calls Tap on its own thread, possibly before the copy thread below has
  // started.
  unit_ = FSOUND_DSP_Create(TapCallback, kDSPTapPriority, this);
  if (unit_ != nullptr) FSOUND_DSP_SetActive(unit_, 1);
  thread_ = std::thread([this] { Run(); });
}

TDSPCollectThread::~TDSPCollectThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // Freeing takes the library's lock: no tap runs after this.
  if (unit_ != nullptr) FSOUND_DSP_Free(unit_);
}

void TDSPCollectThread::Run() {
  std::array<float, kDSPSpectrumBins> spectrum{};
  std::unique_lock lock(mutex_);
  // wait_for returns true only once stop_ is set; each 200 ms timeout without it copies the
  // spectrum once.
  while (!wake_.wait_for(lock, std::chrono::milliseconds(kDSPSpectrumCopyMs), [this] { return stop_; })) {
    if (std::uint8_t* shared = shared_.load()) {
      local_.ReadSpectrum(spectrum);
      TDSPBlockView(shared).WriteSpectrum(spectrum);
    }
  }
}

void TDSPCollectThread::Tap(const std::int16_t* stereo, int frames) {
  if (stereo == nullptr || frames <= 0) return;
  // Example: 1024 frames with a buffer total of 17000 samples give L = 1024 and T = 16 × 1024 =
  // 16384; a total below L is raised to one block.
  const std::uint32_t blockLength = std::min<std::uint32_t>(static_cast<std::uint32_t>(frames), kDSPRingSamples);
  // The ring holds whole blocks: a longer total is cut to what fits.
  const auto total = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
      FSOUND_DSP_GetBufferLengthTotal(), blockLength, kDSPRingSamples / blockLength * blockLength) /
                                                blockLength * blockLength);
  // On the FPU mixer the mono sample is left plus half of right, clamped to 16 bits; otherwise it
  // is the average of both.
  const bool halfRight = FSOUND_GetMixer() == FSOUND_MIXER_QUALITY_FPU;
  std::array<std::int16_t, 4096> mono;
  const std::uint32_t blocks = total / blockLength;
  // A shorter ring after a length change may leave the index past its end, so it restarts at block
  // 0.
  if (index_ >= blocks) index_ = 0;
  std::uint8_t* shared = shared_.load();
  TDSPBlockView target(shared);
  local_.WriteLengths(blockLength, total);
  if (shared != nullptr) target.WriteLengths(blockLength, total);
  // The block is downmixed in chunks through the 4096-sample buffer, each chunk written at its
  // place in block index_.
  for (std::uint32_t done = 0; done < blockLength;) {
    const std::uint32_t n = std::min<std::uint32_t>(blockLength - done, mono.size());
    for (std::uint32_t i = 0; i < n; ++i) {
      const int l = stereo[2 * (done + i)], r = stereo[2 * (done + i) + 1];
      mono[i] = static_cast<std::int16_t>(halfRight ? std::clamp(l + r / 2, -32768, 32767) : (l + r) / 2);
    }
    const std::size_t at = static_cast<std::size_t>(index_) * blockLength + done;
    local_.WriteSamples(at, std::span(mono.data(), n));
    if (shared != nullptr) target.WriteSamples(at, std::span(mono.data(), n));
    done += n;
  }
  // The spectrum of the block before, read here under the library's lock.
  if (const float* spectrum = FSOUND_DSP_GetSpectrum()) {
    local_.WriteSpectrum(std::span(spectrum, kDSPSpectrumBins));
    if (shared != nullptr) target.WriteSpectrum(std::span(spectrum, kDSPSpectrumBins));
  }
  // The index advances only after the block's samples and spectrum are stored; for example, block
  // 15 of 16 wraps to 0.
  index_ = static_cast<std::uint16_t>((index_ + 1) % blocks);
  local_.WriteIndex(index_);
  if (shared != nullptr) target.WriteIndex(index_);
}

// The old thread goes before the block it writes into, and both go on every command, so a repeated
// identifier reopens the block.
std::string TDSPSharedCollector::Command(std::int32_t id) {
  thread_.reset();
  block_.reset();
  std::string refused;
  if (id >= 0) {
    try {
      block_ = AccessSharedMemory(kDSPSharedName, id, kDSPSharedSize);
      thread_ = std::make_unique<TDSPCollectThread>(block_->Data());
    } catch (const ESharedMemoryException& e) {
      refused = e.what();
    }
  }
  // Runs after success, refusal and stop alike, so the FFT unit always follows Collecting().
  SyncSpectrum();
  return refused;
}

void TDSPSharedCollector::SyncSpectrum() {
  if (!FMODInitialized()) return;
  if (FSOUND_DSPUNIT* fft = FSOUND_DSP_GetFFTUnit()) FSOUND_DSP_SetActive(fft, Collecting() ? 1 : 0);
}
