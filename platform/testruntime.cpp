/*
 * Drives TEventCore by hand: posted work runs in bounded rounds, and Advance moves the clock from
 * one due timer to the next.
 */
#include "platform/testruntime.h"

namespace {
// A function that keeps posting itself must not hang a test.
constexpr int kMaxPostRounds = 10000;
}  // namespace

void TTestRuntime::RunPostedUntilEmpty() {
  for (int round = 0; round < kMaxPostRounds && core_.HasPosted(); ++round) core_.RunPosted();
}

void TTestRuntime::ProcessMessages() {
  RunPostedUntilEmpty();
  if (core_.HasWatches()) core_.PollWatches(0, -1);
  RunPostedUntilEmpty();
}

std::unique_ptr<TFdWatch> TTestRuntime::WatchReadable(int fd, std::function<void()> onReadable) {
  return core_.MakeWatch(fd, std::move(onReadable));
}

std::unique_ptr<TTimerBackend> TTestRuntime::CreateTimerBackend(std::function<void()> onFire) {
  return core_.MakeTimerBackend(std::move(onFire), [this] { return now_; });
}

void TTestRuntime::Advance(std::uint64_t ms) {
  const std::uint64_t target = now_ + ms;
  RunPostedUntilEmpty();
  for (;;) {
    auto due = core_.NextDue();
    // A timer due exactly at the target still fires; e.g. Advance(100) from 0 with a timer due at
    // 40 fires it with now at 40, then leaves now at 100.
    if (!due || *due > target) break;
    now_ = *due;
    core_.FireNextDue(now_);
    RunPostedUntilEmpty();
  }
  now_ = target;
}
