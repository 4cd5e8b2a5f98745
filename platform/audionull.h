#pragma once
// The null device: plays every block for its duration by its clock (the
// monotonic clock unless one is passed in) and throws the samples away, so
// that timing and positions behave as on a sound card where none exists
// (servers, CI).
//
// With $MELVOX_NULL_AUDIO_LOG naming a file, every null device opened by
// OpenAudioOutput appends what it has heard, one line per block:
// "<device> <start ns> <end ns> <frames> <rate> played|cut", times by the
// monotonic clock; <device> is "<pid>.<opening ns>", one per device opened. A headless
// run can so be checked for what reached the "speaker" and when.

inline constexpr char kNullAudioLogVariable[] = "MELVOX_NULL_AUDIO_LOG";

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/audiobackend.h"
#include "platform/audioclock.h"

class TNullBackend final : public TAudioBackend {
public:
  explicit TNullBackend(const TAudioFormat& format, const TAudioClock& clock = SteadyAudioClock());
  // Also appends a line per block heard to `logPath` (see kNullAudioLogVariable).
  TNullBackend(const TAudioFormat& format, const std::string& logPath);
  ~TNullBackend() override;
  TNullBackend(const TNullBackend&) = delete;
  TNullBackend& operator=(const TNullBackend&) = delete;

  void Play(std::span<const std::uint8_t> pcm) override;
  void Interrupt() override;
  void Discard() override;
  void Finish() override {}  // Play returns when a block has been "heard"
  std::uint64_t PlayedFrames() const override;
  TAudioVolumeControl VolumeControl(bool& separate) const override;
  std::string Description() const override { return "Nullgerät"; }

private:
  using TClock = std::chrono::steady_clock;  // for durations; times come from clock_

  TClock::time_point FrameTime(std::uint64_t frame) const;  // mutex_ held
  void Log(TClock::time_point start, std::uint64_t frames, bool cut) const;
  std::uint64_t FramesHeard() const;                        // of the current block; mutex_ held

  const TAudioFormat format_;
  const TAudioClock& clock_;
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
  int logFd_ = -1;
  std::string logId_;
};
