#include "platform/audionull.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

// A block that starts later than this after the previous one ended found the
// device run dry (an underrun); it plays from "now" rather than catching up.
constexpr auto kUnderrunSlack = std::chrono::milliseconds(20);

}  // namespace

TNullBackend::TNullBackend(const TAudioFormat& format, const TAudioClock& clock)
    : format_(format), clock_(clock) {
  ValidateAudioFormat(format_);
  origin_ = clock_.Now();
}

TNullBackend::TNullBackend(const TAudioFormat& format, const std::string& logPath)
    : TNullBackend(format) {
  logFd_ = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  // The opening time tells devices apart, also across a plug-in that is
  // unloaded and loaded again between songs.
  logId_ = std::to_string(getpid()) + "." +
           std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
}

TNullBackend::~TNullBackend() {
  if (logFd_ >= 0) ::close(logFd_);
}

// One write per line: lines of several devices and processes never mix.
void TNullBackend::Log(TClock::time_point start, std::uint64_t frames, bool cut) const {
  if (logFd_ < 0) return;
  const auto ns = [](TClock::time_point t) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
  };
  const TClock::time_point end =
      start + std::chrono::duration_cast<TClock::duration>(std::chrono::nanoseconds(frames * 1'000'000'000ull / format_.SampleRate));
  char line[160];
  const int n = std::snprintf(line, sizeof line, "%s %lld %lld %llu %u %s\n", logId_.c_str(), ns(start), ns(end),
                              static_cast<unsigned long long>(frames), format_.SampleRate, cut ? "cut" : "played");
  if (n > 0 && ::write(logFd_, line, static_cast<std::size_t>(n)) < 0) {
    // A log that cannot be written is no reason to stop playing.
  }
}

TNullBackend::TClock::time_point TNullBackend::FrameTime(std::uint64_t frame) const {
  const std::uint64_t ns = frame / format_.SampleRate * 1'000'000'000ull +
                           frame % format_.SampleRate * 1'000'000'000ull / format_.SampleRate;
  return origin_ + std::chrono::duration_cast<TClock::duration>(std::chrono::nanoseconds(ns));
}

std::uint64_t TNullBackend::FramesHeard() const {
  const auto heard = std::chrono::duration_cast<std::chrono::microseconds>(
      std::max(clock_.Now() - blockStart_, TClock::duration::zero()));
  // Microseconds times the rate stays far below 2^64 for any block length.
  return static_cast<std::uint64_t>(heard.count()) * format_.SampleRate / 1'000'000ull;
}

void TNullBackend::Play(std::span<const std::uint8_t> pcm) {
  const std::uint64_t frames = pcm.size() / format_.BlockAlign();
  std::unique_lock lock(mutex_);
  if (interrupted_) return;
  const TClock::time_point now = clock_.Now();
  // A clock moved by hand plays everything back to back from the opening (or
  // the last Discard), however late the device thread comes to a block.
  const bool underrun = FrameTime(originFrames_) + kUnderrunSlack < now;
  if (clock_.FollowsRealTime() && (!running_ || underrun)) {
    running_ = true;
    origin_ = now;
    originFrames_ = 0;
  }
  blockStart_ = FrameTime(originFrames_);
  originFrames_ += frames;
  const TClock::time_point end = FrameTime(originFrames_);
  blockFrames_ = frames;
  playing_ = true;
  clock_.WaitUntil(lock, interrupted_cv_, end, [&] { return interrupted_; });
  playing_ = false;
  if (interrupted_) {
    // Cut short: what was heard counts; the rest of the schedule is void.
    const std::uint64_t heard = std::min(frames, FramesHeard());
    played_ += heard;
    running_ = false;
    Log(blockStart_, heard, true);
    return;
  }
  played_ += frames;
  Log(blockStart_, frames, false);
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
  origin_ = clock_.Now();
  originFrames_ = 0;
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
