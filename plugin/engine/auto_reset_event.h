#pragma once
// An auto-reset event: Set wakes one waiter (or the next one to wait), and a
// successful wait consumes the signal. Abandon makes every present and future
// wait without a pending signal return false at once, until Rearm; the decode
// thread abandons its answer event when it ends, so that no caller waits for an
// answer that will never come.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

class TAutoResetEvent {
public:
  void Set() {
    std::lock_guard lock(mutex_);
    signalled_ = true;
    cv_.notify_one();
  }

  // Consumes the signal when it is set; never waits.
  bool TryWait() {
    std::lock_guard lock(mutex_);
    return std::exchange(signalled_, false);
  }

  // Waits up to `timeout` for the signal and consumes it.
  bool Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [&] { return signalled_ || abandoned_; });
    return std::exchange(signalled_, false);
  }

  // Waits without limit; false when the event was abandoned without a signal.
  bool Wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return signalled_ || abandoned_; });
    return std::exchange(signalled_, false);
  }

  void Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    cv_.notify_all();
  }

  // Clears the signal and the abandonment.
  void Rearm() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
    abandoned_ = false;
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
  bool abandoned_ = false;
};
