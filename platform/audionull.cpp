#include "platform/audionull.h"

#include <algorithm>

namespace {

// A block that starts later than this after the previous one ended found the
// device run dry (an underrun); it plays from "now" rather than catching up.
constexpr auto kUnderrunSlack = std::chrono::milliseconds(20);

}  // namespace

TNullBackend::TNullBackend(const TAudioFormat& format) : format_(format) {
  ValidateAudioFormat(format_);
}

TNullBackend::TClock::time_point TNullBackend::FrameTime(std::uint64_t frame) const {
  const std::uint64_t ns = frame / format_.SampleRate * 1'000'000'000ull +
                           frame % format_.SampleRate * 1'000'000'000ull / format_.SampleRate;
  return origin_ + std::chrono::duration_cast<TClock::duration>(std::chrono::nanoseconds(ns));
}

std::uint64_t TNullBackend::FramesHeard() const {
  const auto heard = std::chrono::duration_cast<std::chrono::microseconds>(
      std::max(TClock::now() - blockStart_, TClock::duration::zero()));
  // Microseconds times the rate stays far below 2^64 for any block length.
  return static_cast<std::uint64_t>(heard.count()) * format_.SampleRate / 1'000'000ull;
}

void TNullBackend::Play(std::span<const std::uint8_t> pcm) {
  const std::uint64_t frames = pcm.size() / format_.BlockAlign();
  std::unique_lock lock(mutex_);
  if (interrupted_) return;
  const TClock::time_point now = TClock::now();
  if (!running_ || FrameTime(originFrames_) + kUnderrunSlack < now) {
    running_ = true;
    origin_ = now;
    originFrames_ = 0;
  }
  blockStart_ = FrameTime(originFrames_);
  originFrames_ += frames;
  const TClock::time_point end = FrameTime(originFrames_);
  blockFrames_ = frames;
  playing_ = true;
  interrupted_cv_.wait_until(lock, end, [&] { return interrupted_; });
  playing_ = false;
  if (interrupted_) {
    // Cut short: what was heard counts; the rest of the schedule is void.
    played_ += std::min(frames, FramesHeard());
    running_ = false;
    return;
  }
  played_ += frames;
}

void TNullBackend::Interrupt() {
  std::lock_guard lock(mutex_);
  interrupted_ = true;
  interrupted_cv_.notify_all();
}

void TNullBackend::Discard() {
  std::lock_guard lock(mutex_);
  interrupted_ = false;
  played_ = 0;
  running_ = false;
}

std::uint64_t TNullBackend::PlayedFrames() const {
  std::lock_guard lock(mutex_);
  if (!playing_) return played_;
  return played_ + std::min(FramesHeard(), blockFrames_);
}

TAudioVolumeControl TNullBackend::VolumeControl(bool& separate) const {
  separate = format_.Channels > 1;
  return TAudioVolumeControl::vcSoft;
}
