#pragma once
// The deterministic runtime for tests: the clock moves only when the test calls
// Advance, so "after 30 s of playing" runs in microseconds.

#include <cstdint>

#include "platform/eventcore.h"
#include "platform/runtime.h"

class TTestRuntime final : public TRuntime {
public:
  TTestRuntime() = default;
  TTestRuntime(const TTestRuntime&) = delete;
  TTestRuntime& operator=(const TTestRuntime&) = delete;

  std::uint64_t TickCount() const override { return now_; }
  // Runs posted functions (also those they post) and ready watched descriptors;
  // fires no timer, as the clock stands still.
  void ProcessMessages() override;
  void Post(std::function<void()> fn) override { core_.Post(std::move(fn)); }
  std::unique_ptr<TFdWatch> WatchReadable(int fd, std::function<void()> onReadable) override;
  std::unique_ptr<TTimerBackend> CreateTimerBackend(std::function<void()> onFire) override;

  // Moves the clock forward by `ms`, firing every timer that falls due on the
  // way in time order, each at its own due time (TickCount() inside OnTimer is
  // that time); periodic timers re-arm and may fire several times. Posted
  // functions run before the first and after every timer.
  void Advance(std::uint64_t ms);

  // The due time of the next armed timer, if any.
  std::optional<std::uint64_t> NextDue() const { return core_.NextDue(); }

private:
  void RunPostedUntilEmpty();

  TEventCore core_;
  std::uint64_t now_ = 0;
};
