/*
 * Drives a TEventCore from one thread: each pass runs posted work, fires due timers and then polls
 * the watched descriptors together with an eventfd that Post and Quit write to wake the poll.
 */
#include "platform/loopruntime.h"

#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

TLoopRuntime::TLoopRuntime() {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::runtime_error("Die Ereignisschleife konnte nicht angelegt werden (eventfd)");
}

TLoopRuntime::~TLoopRuntime() { ::close(wakeFd_); }

std::uint64_t TLoopRuntime::TickCount() const {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Milliseconds of the monotonic clock: 5 s and 250000000 ns give 5250.
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void TLoopRuntime::Post(std::function<void()> fn) {
  core_.Post(std::move(fn));
  Wake();
}

void TLoopRuntime::Wake() {
  const std::uint64_t one = 1;
  // A full counter (EAGAIN) already means "wake up".
  while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void TLoopRuntime::DrainWake() {
  std::uint64_t count = 0;
  // One read resets the whole counter, so many posts cost one wake-up; the descriptor is
  // non-blocking, so an empty counter returns at once.
  while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

std::unique_ptr<TFdWatch> TLoopRuntime::WatchReadable(int fd, std::function<void()> onReadable) {
  return core_.MakeWatch(fd, std::move(onReadable));
}

std::unique_ptr<TTimerBackend> TLoopRuntime::CreateTimerBackend(std::function<void()> onFire) {
  return core_.MakeTimerBackend(std::move(onFire), [this] { return TickCount(); });
}

void TLoopRuntime::Iterate(std::int64_t maxWaitMs) {
  core_.RunPosted();
  if (quit_) return;
  core_.FireAllDue(TickCount());
  if (quit_) return;

  std::int64_t wait = maxWaitMs;
  if (core_.HasPosted()) {
    wait = 0;
  } else if (auto due = core_.NextDue()) {
    const std::uint64_t now = TickCount();
    const std::int64_t untilDue = *due > now ? static_cast<std::int64_t>(*due - now) : 0;
    // The wait is the shorter of the limit and the next timer: with no limit and a timer due in 40
    // ms it is 40, an overdue timer gives 0, and pending posts give 0.
    if (wait < 0 || untilDue < wait) wait = untilDue;
  }
  if (core_.PollWatches(static_cast<int>(wait), wakeFd_)) DrainWake();
}

void TLoopRuntime::ProcessMessages() { Iterate(0); }

void TLoopRuntime::Run() {
  quit_ = false;
  while (!quit_) Iterate(-1);
}

bool TLoopRuntime::RunFor(std::uint64_t ms) {
  quit_ = false;
  const std::uint64_t end = TickCount() + ms;
  for (;;) {
    const std::uint64_t now = TickCount();
    // quit_ is tested before the deadline, so a Quit in the last pass still reports true.
    if (quit_) return true;
    if (now >= end) return false;
    Iterate(static_cast<std::int64_t>(end - now));
  }
}

void TLoopRuntime::Quit() {
  quit_ = true;
  Wake();
}
