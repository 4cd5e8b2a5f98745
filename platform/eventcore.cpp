/*
 * Keeps timers and descriptor watches in id-keyed maps and posted functions in a mutex-guarded
 * queue, for a loop owner that supplies the time and does the waiting. NextDue gives the earliest
 * armed due time. FireNextDue and FireAllDue run due timers. PollWatches waits for descriptors.
 * Timers and watches draw ids from one counter, and each callback runs from a copy after its entry
 * was updated.
 */
#include "platform/eventcore.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <utility>
#include <vector>

TEventCore::TId TEventCore::AddTimer(std::function<void()> onFire) {
  // Ids start at 1 and are shared with watches, so 0 is never a real id; PollWatches uses it to
  // mark the wake descriptor.
  const TId id = nextId_++;
  timers_[id].onFire = std::move(onFire);
  return id;
}

void TEventCore::StartTimer(TId id, std::uint32_t intervalMs, std::uint64_t now) {
  auto it = timers_.find(id);
  // An unknown id or a zero interval is ignored and leaves the timer as it was, so no timer is
  // armed with interval 0.
  if (it == timers_.end() || intervalMs == 0) return;
  it->second.interval = intervalMs;
  it->second.armed = true;
  it->second.due = now + intervalMs;
  // A new sequence number on every start lets FireAllDue notice that a timer was restarted after
  // it was collected.
  it->second.seq = nextSeq_++;
}

void TEventCore::StopTimer(TId id) {
  auto it = timers_.find(id);
  if (it != timers_.end()) it->second.armed = false;
}

void TEventCore::RemoveTimer(TId id) { timers_.erase(id); }

std::optional<std::uint64_t> TEventCore::NextDue() const {
  std::optional<std::uint64_t> best;
  for (const auto& [id, t] : timers_) {
    if (t.armed && (!best || t.due < *best)) best = t.due;
  }
  return best;
}

void TEventCore::Fire(TId id, std::uint64_t now) {
  auto it = timers_.find(id);
  if (it == timers_.end() || !it->second.armed) return;
  // The timer is re-armed before the callback runs, so a callback that stops or restarts its own
  // timer has the last word.
  it->second.due = now + it->second.interval;
  it->second.seq = nextSeq_++;
  auto fn = it->second.onFire;  // the callback may remove the entry
  fn();
}

bool TEventCore::FireNextDue(std::uint64_t now) {
  TId bestId = 0;
  const TTimerEntry* best = nullptr;
  for (const auto& [id, t] : timers_) {
    if (!t.armed || t.due > now) continue;
    if (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq)) {
      best = &t;
      bestId = id;
    }
  }
  if (!best) return false;
  // Example: interval 100, due 1000, now 1030 gives next due 1100, not 1130. Calling this until it
  // returns false fires each missed period once.
  Fire(bestId, best->due);  // re-armed from its own due time: no drift
  return true;
}

void TEventCore::FireAllDue(std::uint64_t now) {
  std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, TId>> due;
  for (const auto& [id, t] : timers_) {
    if (t.armed && t.due <= now) due.push_back({{t.due, t.seq}, id});
  }
  // Pairs sort by due time, then by arming order, then by id.
  std::sort(due.begin(), due.end());
  for (const auto& entry : due) {
    auto it = timers_.find(entry.second);
    // Skip timers that an earlier callback stopped or restarted.
    if (it == timers_.end() || !it->second.armed || it->second.seq != entry.first.second) continue;
    // Here the timer is re-armed from now, not from its due time, so missed periods are dropped:
    // due 1000, interval 100, now 1250 gives next due 1350.
    Fire(entry.second, now);
  }
}

void TEventCore::Post(std::function<void()> fn) {
  std::lock_guard lock(postLock_);
  posted_.push_back(std::move(fn));
}

bool TEventCore::HasPosted() const {
  std::lock_guard lock(postLock_);
  return !posted_.empty();
}

void TEventCore::RunPosted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(postLock_);
    // Swapping under the lock and running outside it lets a callback call Post without
    // deadlocking; what the callback posts waits for the next call.
    batch.swap(posted_);
  }
  for (auto& fn : batch) {
    if (fn) fn();
  }
}

TEventCore::TId TEventCore::AddWatch(int fd, std::function<void()> onReadable) {
  const TId id = nextId_++;
  watches_[id] = TWatchEntry{fd, std::move(onReadable)};
  return id;
}

void TEventCore::RemoveWatch(TId id) { watches_.erase(id); }

bool TEventCore::PollWatches(int timeoutMs, int wakeFd) {
  std::vector<pollfd> fds;
  std::vector<TId> ids;
  if (wakeFd >= 0) {
    fds.push_back({wakeFd, POLLIN, 0});
    ids.push_back(0);
  }
  for (const auto& [id, w] : watches_) {
    fds.push_back({w.fd, POLLIN, 0});
    ids.push_back(id);
  }
  // With no wake descriptor and no watches, returns at once without waiting for the timeout.
  if (fds.empty()) return false;
  int n = ::poll(fds.data(), fds.size(), timeoutMs);
  if (n < 0) {
    // An interrupted poll counts as a round with nothing ready.
    if (errno == EINTR) return false;
    throw std::runtime_error("poll() ist fehlgeschlagen");
  }
  bool woken = false;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    // POLLHUP and POLLERR count as readable: a read then reports the end or the error.
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    if (ids[i] == 0) {
      woken = true;
      continue;
    }
    auto it = watches_.find(ids[i]);
    if (it == watches_.end()) continue;  // removed by an earlier callback
    auto fn = it->second.onReadable;
    fn();
  }
  return woken;
}

namespace {

class TCoreTimer final : public TTimerBackend {
public:
  TCoreTimer(TEventCore& core, std::function<void()> onFire, std::function<std::uint64_t()> clock)
      : core_(core), clock_(std::move(clock)), id_(core.AddTimer(std::move(onFire))) {}
  // Destroying the backend removes its timer from the core, so the core must still exist.
  ~TCoreTimer() override { core_.RemoveTimer(id_); }
  void Start(std::uint32_t intervalMs) override { core_.StartTimer(id_, intervalMs, clock_()); }
  void Stop() override { core_.StopTimer(id_); }

private:
  TEventCore& core_;
  std::function<std::uint64_t()> clock_;
  TEventCore::TId id_;
};

class TCoreWatch final : public TFdWatch {
public:
  TCoreWatch(TEventCore& core, int fd, std::function<void()> onReadable)
      : core_(core), id_(core.AddWatch(fd, std::move(onReadable))) {}
  ~TCoreWatch() override { core_.RemoveWatch(id_); }

private:
  TEventCore& core_;
  TEventCore::TId id_;
};

}  // namespace

std::unique_ptr<TTimerBackend> TEventCore::MakeTimerBackend(std::function<void()> onFire,
                                                            std::function<std::uint64_t()> clock) {
  return std::make_unique<TCoreTimer>(*this, std::move(onFire), std::move(clock));
}

std::unique_ptr<TFdWatch> TEventCore::MakeWatch(int fd, std::function<void()> onReadable) {
  return std::make_unique<TCoreWatch>(*this, fd, std::move(onReadable));
}
