#include "platform/audioclock.h"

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
TAudioClock& SteadyAudioClock() {
  static TSteadyAudioClock* const clock = new TSteadyAudioClock;
  return *clock;
}
