#pragma once
// The bookkeeping shared by the runtimes that run their own loop (TTestRuntime,
// TLoopRuntime): timer schedule, posted functions and descriptor watches. The
// owner supplies the clock and decides when to wait.
//
// Callbacks may add, stop or remove any timer or watch, including their own:
// entries are looked up by id again after every callback, and a callback runs
// from a copy, never from the entry it may remove.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/runtime.h"

class TEventCore {
public:
  using TId = std::uint64_t;

  // Timers. A started timer is due at now + interval and is re-armed from the
  // moment it fires. Equal due times fire in the order they were armed.
  TId AddTimer(std::function<void()> onFire);
  void StartTimer(TId id, std::uint32_t intervalMs, std::uint64_t now);
  void StopTimer(TId id);
  void RemoveTimer(TId id);
  std::optional<std::uint64_t> NextDue() const;
  // Fires the earliest timer due at or before `now`; false when none is due.
  bool FireNextDue(std::uint64_t now);
  // Fires every timer due at `now`, each at most once.
  void FireAllDue(std::uint64_t now);

  // Posted functions; Post is thread-safe. RunPosted runs what was queued
  // before it began (work posted meanwhile waits for the next round).
  void Post(std::function<void()> fn);
  bool HasPosted() const;
  void RunPosted();

  // Descriptor watches. PollWatches waits up to timeoutMs (-1: forever) for a
  // watched descriptor or `wakeFd` (when >= 0) to become readable and runs the
  // callbacks of the ready watches. Returns true when wakeFd was readable.
  TId AddWatch(int fd, std::function<void()> onReadable);
  void RemoveWatch(TId id);
  bool HasWatches() const { return !watches_.empty(); }
  bool PollWatches(int timeoutMs, int wakeFd);

  // Backend objects bound to this core; they must not outlive it.
  std::unique_ptr<TTimerBackend> MakeTimerBackend(std::function<void()> onFire,
                                                  std::function<std::uint64_t()> clock);
  std::unique_ptr<TFdWatch> MakeWatch(int fd, std::function<void()> onReadable);

private:
  struct TTimerEntry {
    std::function<void()> onFire;
    std::uint32_t interval = 0;
    bool armed = false;
    std::uint64_t due = 0;
    std::uint64_t seq = 0;  // arming order, breaks ties of equal due times
  };
  struct TWatchEntry {
    int fd;
    std::function<void()> onReadable;
  };

  void Fire(TId id, std::uint64_t now);

  TId nextId_ = 1;
  std::uint64_t nextSeq_ = 0;
  std::map<TId, TTimerEntry> timers_;
  std::map<TId, TWatchEntry> watches_;
  mutable std::mutex postLock_;
  std::deque<std::function<void()>> posted_;
};
