#pragma once
// The clock the null device plays by: the steady clock when it stands in for a
// sound card, a clock moved by hand in tests (platform/testaudioclock.h), so
// that "a block of 50 ms has been heard" needs no real waiting and no bound on
// how long a loaded machine takes.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class TAudioClock {
public:
  using TTime = std::chrono::steady_clock::time_point;

  virtual ~TAudioClock() = default;
  virtual TTime Now() const = 0;
  // With `lock` held on `cv`'s mutex: waits until `until` has come or `done()`
  // holds (checked whenever `cv` is notified).
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TTime until,
                         const std::function<bool()>& done) const = 0;
  // False for a clock that jumps: a block that starts late is then no
  // underrun, blocks play back to back from the first.
  virtual bool FollowsRealTime() const { return true; }
};

// The steady clock; one for the process, it has no state.
TAudioClock& SteadyAudioClock();
