#include "platform/threadpriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> gRaise{false};

}  // namespace

void SetRaiseAudioThreads(bool raise) { gRaise = raise; }
bool RaiseAudioThreads() { return gRaise; }

void RaiseAudioThreadPriority() {
  if (!gRaise) return;
  // The limits, not the capabilities, bound the request: a program run by
  // root must not take the whole machine either.
  rlimit rt{};
  if (::getrlimit(RLIMIT_RTPRIO, &rt) == 0 && rt.rlim_cur > 0) {
    sched_param param{};
    param.sched_priority = static_cast<int>(
        std::min<rlim_t>(rt.rlim_cur, static_cast<rlim_t>(sched_get_priority_max(SCHED_FIFO))));
    if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) return;
  }
  rlimit nice{};
  if (::getrlimit(RLIMIT_NICE, &nice) != 0 || nice.rlim_cur == 0) return;
  // RLIMIT_NICE n allows nice values down to 20 - n.
  const int lowest = 20 - static_cast<int>(std::min<rlim_t>(nice.rlim_cur, 40));
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, tid);
  if (errno == 0 && lowest < current) ::setpriority(PRIO_PROCESS, tid, lowest);
}
