#include "platform/audioclock.h"

#include <new>

namespace {

class TSteadyAudioClock final : public TAudioClock {
public:
  TTime Now() const override { return std::chrono::steady_clock::now(); }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TTime until,
                 const std::function<bool()>& done) const override {
    cv.wait_until(lock, until, done);
  }
};

}  // namespace

// Never destroyed: device threads of process-wide players (the sound library's
// mixer) may still ask it while the program's statics are torn down at exit.
// Built in static storage, so a plug-in that is unloaded leaves no heap block.
TAudioClock& SteadyAudioClock() {
  alignas(TSteadyAudioClock) static unsigned char storage[sizeof(TSteadyAudioClock)];
  static TSteadyAudioClock* const clock = new (storage) TSteadyAudioClock;
  return *clock;
}
