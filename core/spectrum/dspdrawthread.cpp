/*
 * Runs the display's drawing thread. Each loop applies any pending priority change, then, under
 * the target lock, reads the shared block or else the process's ring, notes whether a new block or
 * setting arrived, and, if the target wants frames, draws one with DrawDSPFrame and presents it.
 * Between frames it sleeps on a condition variable until the next 60 Hz slot, or polls every 50 ms
 * while resting; the destructor's stop flag wakes it. Settings and data arrive through atomics, so
 * only SetTarget makes the main thread wait, and then only for the frame in progress.
 */
#include "core/spectrum/dspdrawthread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <chrono>

namespace {

using TClock = std::chrono::steady_clock;

// Nice values of the priorities other than idle (which is the idle class).
constexpr std::array<int, 7> kNice = {19, 10, 5, 0, -5, -10, -15};

}  // namespace

void DrawDSPFrame(TFrameBuffer& frame, const TDSPBlockView& data, const TDSPDrawSettings& settings,
                  std::vector<std::int16_t>& scratch) {
  // Bars need only the spectrum, so they draw even when the header is not valid.
  if (settings.style == TSpectrumStyle::ssSmooth) {
    std::array<float, kDSPSpectrumBins> spectrum{};
    data.ReadSpectrum(spectrum);
    DrawSmooth(frame, spectrum, settings.bins, settings.scale);
    return;
  }
  const TDSPHeader header = data.ReadHeader();
  if (!header.Valid()) return;
  // Drawing starts at the block after the one written last, wrapping at T: index 15 of 16 blocks
  // of 1024 gives 16 × 1024 % 16384 = 0.
  const std::size_t start =
      (static_cast<std::size_t>(header.index) + 1) * header.blockLength % header.totalLength;
  // Two blocks are read because DrawBlock and DrawCircle pair each sample with a later one. The
  // buffer is reused from frame to frame.
  scratch.resize(2 * static_cast<std::size_t>(header.blockLength));
  data.ReadSamples(start, header.totalLength, scratch);
  if (settings.style == TSpectrumStyle::ssBlock)
    DrawBlock(frame, scratch, header.blockLength);
  else
    DrawCircle(frame, scratch, header.blockLength);
}

TDSPDrawThread::TDSPDrawThread(TDSPTarget* target, const TDSPDrawSettings& settings, void* data,
                               TThreadPriority priority)
    : style_(settings.style),
      scale_(settings.scale),
      bins_(settings.bins),
      data_(data),
      priority_(priority),
      target_(target) {
  // Started last, after every field the thread reads has been set.
  thread_ = std::thread([this] { Run(); });
}

TDSPDrawThread::~TDSPDrawThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TDSPDrawThread::SetTarget(TDSPTarget* target) {
  // Run holds this lock for a whole frame, so this returns only once no frame is using the old
  // target.
  std::lock_guard lock(targetMutex_);
  target_ = target;
}

void TDSPDrawThread::SetPriority(TThreadPriority priority) {
  // Only flagged here, because the calls in ApplyPriority act on the calling thread; the drawing
  // thread applies the change at the start of its next loop.
  priority_ = priority;
  priorityChanged_ = true;
}

void TDSPDrawThread::ApplyPriority() {
  // The flag starts true, so the first loop applies the initial priority.
  if (!priorityChanged_.exchange(false)) return;
  const TThreadPriority p = priority_;
  sched_param param{};
  // Raising a priority needs rights a user rarely has; the thread then keeps its own.
  if (p == TThreadPriority::tpIdle) {
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    return;
  }
  // Leaving the idle class needs SCHED_OTHER first. The nice value then goes to this thread's id;
  // for example, tpLower gives 5.
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kNice[static_cast<std::size_t>(p)]);
}

void TDSPDrawThread::Run() {
  TFrameBuffer frame;
  std::vector<std::int16_t> scratch;
  // 1000000 / 60 gives 16666 µs per frame.
  const auto frameTime = std::chrono::microseconds(1'000'000 / kDSPMaxFramesPerSecond);
  auto next = TClock::now();
  // The rate counts frame intervals: a window starts one frame before its first frame.
  auto rateFrom = next - frameTime;
  auto lastChange = next;
  int rateFrames = 0;
  TDSPHeader lastHeader;
  TDSPDrawSettings lastSettings;
  for (;;) {
    ApplyPriority();
    bool idle = false;
    {
      std::lock_guard targetLock(targetMutex_);
      if (target_ == nullptr) break;
      const void* base = data_.load();
      // Null data means the process's own ring.
      const TDSPBlockView data(const_cast<void*>(base != nullptr ? base : ProcessDSPBlock().View().Base()));
      // A new block mixed since the last frame means something plays.
      const TDSPHeader header = data.ReadHeader();
      const auto now = TClock::now();
      const TDSPDrawSettings settings{style_.load(), scale_.load(), bins_.load()};
      // A settings change counts like a new block, so a paused display redraws once with the new
      // look.
      const bool changed = header.index != lastHeader.index || header.blockLength != lastHeader.blockLength ||
                           settings.style != lastSettings.style || settings.scale != lastSettings.scale ||
                           settings.bins != lastSettings.bins;
      if (changed) lastChange = now;
      lastHeader = header;
      lastSettings = settings;
      // Resting also needs one frame already drawn, so a display started while nothing plays still
      // shows a frame.
      idle = !target_->WantsFrames() || (now - lastChange > std::chrono::milliseconds(kDSPIdleAfterMs) && frames_ > 0);
      if (!idle) {
        int width = 0, height = 0;
        target_->ClientSize(width, height);
        frame.Prepare(width, height);
        DrawDSPFrame(frame, data, settings, scratch);
        target_->PresentFrame(frame);
        ++frames_;
        if (++rateFrames == kDSPFrameRateEvery) {
          const double seconds = std::chrono::duration<double>(now - rateFrom).count();
          // Example: 20 frames over 0.3333 s are reported as 60.
          if (seconds > 0) target_->ShowFrameRate(static_cast<int>(kDSPFrameRateEvery / seconds));
          rateFrom = now;
          rateFrames = 0;
        }
      }
    }
    // The target lock is already released here, so SetTarget waits only for a frame, never for a
    // pause.
    std::unique_lock lock(mutex_);
    if (idle) {
      // After resting, the pacing and the rate window restart, so the pause counts neither as
      // lateness nor toward the next rate.
      if (wake_.wait_for(lock, std::chrono::milliseconds(kDSPIdlePollMs), [this] { return stop_; })) break;
      next = TClock::now();
      rateFrom = next - frameTime;
      rateFrames = 0;
      continue;
    }
    next += frameTime;
    const auto now = TClock::now();
    if (next < now) next = now;  // late: no burst to catch up
    if (wake_.wait_until(lock, next, [this] { return stop_; })) break;
  }
  // A last cleared frame, so the window keeps no stale picture.
  std::lock_guard targetLock(targetMutex_);
  if (target_ != nullptr) {
    int width = 0, height = 0;
    target_->ClientSize(width, height);
    frame.Prepare(width, height);
    frame.Clear();
    target_->PresentFrame(frame);
  }
}
