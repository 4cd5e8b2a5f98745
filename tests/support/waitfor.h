#pragma once
// Waiting for what another thread or process does: polls a condition until it
// holds. The limit only keeps a broken build from hanging, so it is generous:
// a machine loaded by other builds may take many times the usual time.

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

inline constexpr std::chrono::milliseconds kWaitLimit{60000};

// Polls `done` every `step` until it holds (true) or `limit` passes (false);
// `between` runs before each pause (an event loop's turn, say).
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit,
                    std::chrono::milliseconds step = std::chrono::milliseconds(10),
                    const std::function<void()>& between = {}) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (between) between();
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace testsupport
