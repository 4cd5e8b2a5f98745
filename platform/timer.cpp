#include "platform/runtime.h"

#include <utility>

TTimer::TTimer(TComponent* owner, TRuntime& runtime)
    : TComponent(owner), runtime_(runtime) {
  backend_ = runtime_.CreateTimerBackend([this] { Fire(); });
  Update();
}

TTimer::~TTimer() {
  BeginDestruction();
  backend_.reset();
}

void TTimer::SetInterval(std::uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  running_ = false;  // a new interval starts a new period
  Update();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void TTimer::Update() {
  const bool run = enabled_ && interval_ > 0;
  if (run && !running_) {
    backend_->Start(interval_);
  } else if (!run) {
    backend_->Stop();
  }
  running_ = run;
}

void TTimer::Fire() {
  if (!enabled_ || interval_ == 0 || !OnTimer) return;
  // The handler may delete this timer or replace OnTimer: run a copy and touch
  // no member afterwards. The backends look their timers up again after each call.
  auto handler = OnTimer;
  handler(this);
}
