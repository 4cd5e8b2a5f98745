#pragma once
// The runtime port: a millisecond clock, timers, the message loop, posting work
// to the main thread and watching file descriptors. Core components reach the
// event loop only through TRuntime; each program (and each test) passes its
// backend in. Backends: TTestRuntime (a clock advanced by hand), TLoopRuntime
// (poll() for the command line); a Qt backend maps TTimerBackend to QTimer and
// TFdWatch to QSocketNotifier.
//
// Threading: everything here runs on the thread that drives the runtime (the
// main thread), except Post(), which any thread may call.
// Lifetime: a runtime outlives every timer and watch made from it.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/component.h"

// One backend timer: fires `onFire` every `intervalMs` between Start and Stop.
class TTimerBackend {
public:
  virtual ~TTimerBackend() = default;
  // (Re)starts: the next tick is due `intervalMs` (> 0) from now.
  virtual void Start(std::uint32_t intervalMs) = 0;
  virtual void Stop() = 0;
};

// Watching one descriptor for readability; destroying the watch ends it.
class TFdWatch {
public:
  virtual ~TFdWatch() = default;
};

class TRuntime {
public:
  virtual ~TRuntime() = default;

  // Milliseconds from an arbitrary start; never goes backwards.
  virtual std::uint64_t TickCount() const = 0;

  // Runs pending posted functions, due timers and ready descriptors, without waiting.
  virtual void ProcessMessages() = 0;

  // Queues `fn` to run on the main thread; safe from any thread.
  virtual void Post(std::function<void()> fn) = 0;

  // Calls `onReadable` on the main thread while `fd` is readable (level-triggered:
  // the callback reads, or it is called again). The descriptor stays the caller's.
  virtual std::unique_ptr<TFdWatch> WatchReadable(int fd, std::function<void()> onReadable) = 0;

  // The timer primitive behind TTimer. `onFire` runs on the main thread.
  virtual std::unique_ptr<TTimerBackend> CreateTimerBackend(std::function<void()> onFire) = 0;
};

// A component timer: while Enabled and Interval > 0 it calls OnTimer every
// Interval milliseconds. Changing Interval while running restarts the period.
// OnTimer may disable, re-configure or delete this timer or any other.
class TTimer : public TComponent {
public:
  TTimer(TComponent* owner, TRuntime& runtime);
  ~TTimer() override;

  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  TRuntime& Runtime() const { return runtime_; }

  std::function<void(TComponent* Sender)> OnTimer;

private:
  void Update();
  void Fire();

  TRuntime& runtime_;
  std::unique_ptr<TTimerBackend> backend_;
  std::uint32_t interval_ = 1000;
  bool enabled_ = true;
  bool running_ = false;
};
