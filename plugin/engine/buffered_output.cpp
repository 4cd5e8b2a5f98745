// Output mode 2: the decode thread fills a memory queue of buffer count x buffer
// size bytes; a periodic timer moves from it into a looping device buffer as
// much as the device has played since the last tick, and fills with silence
// what the queue cannot supply. The audio device stands in for the looping
// buffer: the timer keeps exactly one buffer's worth queued ahead of the play
// position. The volume is an attenuation in hundredths of a decibel.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audiooutput.h"
#include "plugin/engine/auto_reset_event.h"
#include "plugin/engine/output_device.h"

namespace {

constexpr auto kRoomWait = std::chrono::milliseconds(50);
constexpr int kMinTimerPeriodMs = 1;

class TBufferedOutput final : public TOxOutput {
public:
  TBufferedOutput(const TOxOutputContext& context, std::int32_t attenuation)
      : context_(context), attenuation_(attenuation) {}

  ~TBufferedOutput() override {
    StopTimer();
    std::lock_guard lock(mutex_);
    device_.reset();
  }

  void Open(const TAudioFormat& format) override {
    format_ = format;
    align_ = format.BlockAlign();
    blockBytes_ = std::max<std::size_t>(context_.BufferSize / align_ * align_, align_);
    capacity_ = blockBytes_ * context_.BufferCount;
    ring_.assign(capacity_, 0);
    std::unique_ptr<TAudioDevice> device;
    try {
      device = OpenAudioOutput(0, format);  // the default device
    } catch (const EAudioException& e) {
      throw EOxOutputError(e.what());
    }
    device->SetVolume(AttenuationToVolume(attenuation_));
    {
      std::lock_guard lock(mutex_);
      device_ = std::move(device);
    }
    context_.Tap->Confirm();
    // One-shot timer re-armed at every tick: floor(frame duration) - 1 ms.
    period_ = std::chrono::milliseconds(
        std::max(kMinTimerPeriodMs, static_cast<int>(std::floor(context_.FrameMs)) - 1));
    timer_ = std::thread([this] { TimerLoop(); });
  }

  TWriteResult Write(std::span<const std::uint8_t> block) override {
    context_.Tap->Show(block, format_);
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (capacity_ - fill_ >= block.size()) {
          Push(block);
          if (!started_) {
            started_ = true;
            Tick();  // the buffer starts looping at the first write
          }
          return TWriteResult::Written;
        }
        if (!device_->Error().empty()) return TWriteResult::Failed;
      }
      if (context_.Interrupted()) return TWriteResult::Interrupted;
      room_.Wait(kRoomWait);
    }
  }

  bool Idle() override {
    std::lock_guard lock(mutex_);
    if (!device_->Error().empty()) return true;
    return fill_ == 0 && device_->Position() * align_ >= realEnd_;
  }

  void WaitForProgress() override { empty_.Wait(kRoomWait); }

  // A fresh device instead of a reset (see the wave-out output).
  void Stop() override {
    std::unique_ptr<TAudioDevice> fresh;
    try {
      fresh = OpenAudioOutput(0, format_);
      fresh->SetVolume(AttenuationToVolume(attenuation_.load()));
    } catch (const EAudioException&) {
      return;  // the old device plays on; writes fail once it fails
    }
    std::unique_ptr<TAudioDevice> old;
    {
      std::lock_guard lock(mutex_);
      old = std::move(device_);
      device_ = std::move(fresh);
      fill_ = head_ = 0;
      written_ = realEnd_ = 0;
      chunks_.clear();
      realHeard_ = 0;
      started_ = false;
    }
    DiscardDevice(std::move(old));
  }

  void Close() override {
    StopTimer();
    std::unique_ptr<TAudioDevice> device;
    {
      std::lock_guard lock(mutex_);
      device = std::move(device_);
    }
    CloseOutputDevice(std::move(device), *context_.Tap);
  }

  // Real data only: the silence the timer fills in between is not part of the stream.
  std::uint64_t PlayedFrames() override {
    std::lock_guard lock(mutex_);
    if (!device_) return 0;
    const std::uint64_t played = device_->Position() * align_;
    while (!chunks_.empty() && played >= chunks_.front().Start + chunks_.front().Size) {
      realHeard_ += chunks_.front().Real;
      chunks_.pop_front();
    }
    std::uint64_t heard = realHeard_;
    for (const TChunk& c : chunks_) {
      if (played <= c.Start) break;
      heard += std::min<std::uint64_t>(played - c.Start, c.Real);
    }
    return heard / align_;
  }

  bool SetVolume(std::uint32_t volume) override {
    std::lock_guard lock(mutex_);
    if (!device_) return false;
    attenuation_ = VolumeToAttenuation(volume);
    return device_->SetVolume(AttenuationToVolume(attenuation_));
  }
  bool GetVolume(std::uint32_t& volume) override {
    std::lock_guard lock(mutex_);
    if (!device_) return false;
    volume = AttenuationToVolume(attenuation_);
    return true;
  }
  bool CanSetVolume(bool& separate) override {
    separate = false;
    return true;
  }

private:
  // mutex_ held.
  void Push(std::span<const std::uint8_t> block) {
    std::size_t tail = (head_ + fill_) % capacity_;
    for (std::size_t done = 0; done < block.size();) {
      const std::size_t n = std::min(block.size() - done, capacity_ - tail);
      std::copy_n(block.data() + done, n, ring_.data() + tail);
      done += n;
      tail = (tail + n) % capacity_;
    }
    fill_ += block.size();
  }

  // Tops the device up to one buffer ahead of its play position; mutex_ held.
  void Tick() {
    if (!started_ || !device_) return;
    const std::uint64_t played = device_->Position() * align_;
    const std::uint64_t ahead = written_ > played ? written_ - played : 0;
    if (ahead + align_ <= capacity_) {
      const std::size_t want = (capacity_ - ahead) / align_ * align_;
      std::vector<std::uint8_t> chunk(want, format_.BitsPerSample == 8 ? kSilence8 : kSilence16);
      const std::size_t take = std::min(want, fill_);
      for (std::size_t done = 0; done < take;) {
        const std::size_t n = std::min(take - done, capacity_ - head_);
        std::copy_n(ring_.data() + head_, n, chunk.data() + done);
        done += n;
        head_ = (head_ + n) % capacity_;
      }
      fill_ -= take;
      if (take > 0) realEnd_ = written_ + take;
      try {
        device_->Queue(std::move(chunk));
        if (take > 0) chunks_.push_back({written_, want, take});
        written_ += want;
      } catch (const EAudioException&) {
        // A failed device makes Write fail.
      }
    }
    if (capacity_ - fill_ >= blockBytes_) room_.Set();
    if (fill_ == 0) empty_.Set();
  }

  void TimerLoop() {
    std::unique_lock lock(mutex_);
    while (!timerStop_) {
      timerWake_.wait_for(lock, period_, [&] { return timerStop_; });
      if (!timerStop_) Tick();
    }
  }

  void StopTimer() {
    {
      std::lock_guard lock(mutex_);
      timerStop_ = true;
      timerWake_.notify_all();
    }
    if (timer_.joinable()) timer_.join();
  }

  TOxOutputContext context_;
  std::atomic<std::int32_t> attenuation_;
  std::chrono::milliseconds period_{25};
  std::size_t align_ = 4, blockBytes_ = 0, capacity_ = 0;

  // The critical section shared by the decode thread and the timer.
  std::mutex mutex_;
  std::condition_variable timerWake_;
  bool timerStop_ = false;
  std::vector<std::uint8_t> ring_;
  std::size_t head_ = 0, fill_ = 0;
  bool started_ = false;
  std::uint64_t written_ = 0;  // bytes handed to the device since opening or Stop
  std::uint64_t realEnd_ = 0;  // device bytes up to the end of the last real data
  // Chunks with real data not yet played through: each starts with `Real`
  // bytes of the stream, the rest of its `Size` is silence.
  struct TChunk {
    std::uint64_t Start, Size, Real;
  };
  std::deque<TChunk> chunks_;
  std::uint64_t realHeard_ = 0;  // real bytes of the chunks played through
  std::unique_ptr<TAudioDevice> device_;
  TAutoResetEvent room_;   // at least one block's worth is free
  TAutoResetEvent empty_;  // the queue ran empty
  std::thread timer_;
};

}  // namespace

std::int32_t VolumeToAttenuation(std::uint32_t volume) {
  const std::uint16_t louder = std::max(VolumeLeft(volume), VolumeRight(volume));
  if (louder == 0) return kMinAttenuation;
  const double db100 = 2000.0 * std::log10(louder / 65535.0);
  return static_cast<std::int32_t>(std::max<double>(kMinAttenuation, std::lround(db100)));
}

std::uint32_t AttenuationToVolume(std::int32_t attenuation) {
  if (attenuation <= kMinAttenuation) return 0;
  const double gain = std::pow(10.0, std::min(attenuation, 0) / 2000.0);
  const auto half = static_cast<std::uint16_t>(std::lround(gain * 65535.0));
  return MakeVolume(half, half);
}

std::unique_ptr<TOxOutput> MakeBufferedOutput(const TOxOutputContext& context,
                                              std::int32_t attenuation) {
  return std::make_unique<TBufferedOutput>(context, attenuation);
}
