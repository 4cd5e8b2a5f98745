#pragma once
// An audio clock for tests: it stands still until the test moves it with
// Advance. A null device playing by it finishes a block once the clock has
// passed the block's end, however long the machine takes.

#include <atomic>
#include <chrono>

#include "platform/audioclock.h"

class TManualAudioClock final : public TAudioClock {
public:
  TTime Now() const override { return TTime(std::chrono::nanoseconds(now_.load())); }
  void Advance(std::chrono::nanoseconds by) { now_ += by.count(); }

  // Waiters look at the clock again every millisecond: Advance does not know
  // their condition variables.
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TTime until,
                 const std::function<bool()>& done) const override {
    while (!done() && Now() < until) cv.wait_for(lock, std::chrono::milliseconds(1));
  }
  bool FollowsRealTime() const override { return false; }

private:
  std::atomic<std::int64_t> now_{0};
};
