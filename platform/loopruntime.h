#pragma once
// The single-threaded runtime of the command line: a poll() loop on the
// monotonic clock. Other threads hand work in with Post(), which wakes the loop
// through an eventfd.

#include <atomic>
#include <cstdint>

#include "platform/eventcore.h"
#include "platform/runtime.h"

class TLoopRuntime final : public TRuntime {
public:
  TLoopRuntime();
  ~TLoopRuntime() override;
  TLoopRuntime(const TLoopRuntime&) = delete;
  TLoopRuntime& operator=(const TLoopRuntime&) = delete;

  std::uint64_t TickCount() const override;
  void ProcessMessages() override;
  void Post(std::function<void()> fn) override;
  std::unique_ptr<TFdWatch> WatchReadable(int fd, std::function<void()> onReadable) override;
  std::unique_ptr<TTimerBackend> CreateTimerBackend(std::function<void()> onFire) override;

  // Runs the loop until Quit() is called.
  void Run();
  // Runs the loop for `ms` milliseconds or until Quit(); returns true when quit.
  bool RunFor(std::uint64_t ms);
  // Ends Run/RunFor after the current callback; safe from any thread.
  void Quit();

private:
  // One pass: posted work, due timers, then waiting up to `maxWaitMs` (-1: no
  // limit) for descriptors, a post or the next timer.
  void Iterate(std::int64_t maxWaitMs);
  void Wake();
  void DrainWake();

  TEventCore core_;
  int wakeFd_ = -1;
  std::atomic<bool> quit_{false};
};
