#pragma once
// The runtime port on the Qt event loop: QElapsedTimer for the clock, QTimer
// for timers, queued calls for Post and QSocketNotifier for descriptors. The
// runtime must be made on the thread that runs the QCoreApplication.

#include <QElapsedTimer>
#include <QObject>

#include "platform/runtime.h"

class TQtRuntime final : public TRuntime {
public:
  TQtRuntime();
  ~TQtRuntime() override;
  TQtRuntime(const TQtRuntime&) = delete;
  TQtRuntime& operator=(const TQtRuntime&) = delete;

  std::uint64_t TickCount() const override;
  void ProcessMessages() override;
  void Post(std::function<void()> fn) override;
  std::unique_ptr<TFdWatch> WatchReadable(int fd, std::function<void()> onReadable) override;
  std::unique_ptr<TTimerBackend> CreateTimerBackend(std::function<void()> onFire) override;

private:
  QElapsedTimer clock_;
  // Receiver of the queued calls: they die with it, so a post that arrives
  // after the runtime is gone never runs.
  QObject* receiver_;
};
