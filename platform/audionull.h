#pragma once
// The null device: plays every block for its duration by the monotonic clock
// and throws the samples away, so that timing and positions behave as on a
// sound card where none exists (servers, CI).

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/audiobackend.h"

class TNullBackend final : public TAudioBackend {
public:
  explicit TNullBackend(const TAudioFormat& format);

  void Play(std::span<const std::uint8_t> pcm) override;
  void Interrupt() override;
  void Discard() override;
  void Finish() override {}  // Play returns when a block has been "heard"
  std::uint64_t PlayedFrames() const override;
  TAudioVolumeControl VolumeControl(bool& separate) const override;
  std::string Description() const override { return "Nullgerät"; }

private:
  using TClock = std::chrono::steady_clock;

  TClock::time_point FrameTime(std::uint64_t frame) const;  // mutex_ held
  std::uint64_t FramesHeard() const;                        // of the current block; mutex_ held

  const TAudioFormat format_;
  mutable std::mutex mutex_;
  std::condition_variable interrupted_cv_;
  bool interrupted_ = false;
  // Back-to-back blocks play from one origin so that rounding and wake-up
  // delays never drift; the origin moves to "now" when playing starts afresh.
  bool running_ = false;
  TClock::time_point origin_;
  std::uint64_t originFrames_ = 0;  // frames played or scheduled since origin_
  std::uint64_t played_ = 0;        // frames before the current block
  bool playing_ = false;
  TClock::time_point blockStart_;
  std::uint64_t blockFrames_ = 0;
};
