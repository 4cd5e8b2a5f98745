#include "platform/qt/qtruntime.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

namespace {

// A QObject handed to its owner's destructor: a timer or notifier may be
// destroyed from inside its own signal, so it is disconnected at once and
// deleted once control is back in the event loop.
void DisposeLater(QObject* object) {
  if (object == nullptr) return;
  QObject::disconnect(object, nullptr, nullptr, nullptr);
  if (QCoreApplication::instance() != nullptr)
    object->deleteLater();
  else
    delete object;
}

class TQtTimerBackend final : public TTimerBackend {
public:
  explicit TQtTimerBackend(std::function<void()> onFire) : timer_(new QTimer), onFire_(std::move(onFire)) {
    timer_->setTimerType(Qt::PreciseTimer);
    // The handler may destroy this backend: it runs from a copy.
    QObject::connect(timer_, &QTimer::timeout, [this] {
      const auto fire = onFire_;
      fire();
    });
  }
  ~TQtTimerBackend() override {
    timer_->stop();
    DisposeLater(timer_);
  }
  TQtTimerBackend(const TQtTimerBackend&) = delete;
  TQtTimerBackend& operator=(const TQtTimerBackend&) = delete;

  void Start(std::uint32_t intervalMs) override { timer_->start(static_cast<int>(intervalMs)); }
  void Stop() override { timer_->stop(); }

private:
  QTimer* timer_;
  std::function<void()> onFire_;
};

class TQtFdWatch final : public TFdWatch {
public:
  TQtFdWatch(int fd, std::function<void()> onReadable)
      : notifier_(new QSocketNotifier(fd, QSocketNotifier::Read)), onReadable_(std::move(onReadable)) {
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] {
      const auto call = onReadable_;
      call();
    });
  }
  ~TQtFdWatch() override {
    notifier_->setEnabled(false);
    DisposeLater(notifier_);
  }
  TQtFdWatch(const TQtFdWatch&) = delete;
  TQtFdWatch& operator=(const TQtFdWatch&) = delete;

private:
  QSocketNotifier* notifier_;
  std::function<void()> onReadable_;
};

}  // namespace

TQtRuntime::TQtRuntime() : receiver_(new QObject) { clock_.start(); }

TQtRuntime::~TQtRuntime() { delete receiver_; }

std::uint64_t TQtRuntime::TickCount() const { return static_cast<std::uint64_t>(clock_.elapsed()); }

void TQtRuntime::ProcessMessages() {
  // Deferred deletes are left to the loop: a caller deep in a command may still
  // use an object whose deletion was only requested.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TQtRuntime::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(receiver_, std::move(fn), Qt::QueuedConnection);
}

std::unique_ptr<TFdWatch> TQtRuntime::WatchReadable(int fd, std::function<void()> onReadable) {
  return std::make_unique<TQtFdWatch>(fd, std::move(onReadable));
}

std::unique_ptr<TTimerBackend> TQtRuntime::CreateTimerBackend(std::function<void()> onFire) {
  return std::make_unique<TQtTimerBackend>(std::move(onFire));
}
