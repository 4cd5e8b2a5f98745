#pragma once
// TComponentWatch: lets a widget (which is no component) learn that a bound
// component is being destroyed, through the component's free notification.

#include <functional>

#include "platform/component.h"

class TComponentWatch final : public TComponent {
public:
  explicit TComponentWatch(std::function<void(TComponent*)> onGone) : onGone_(std::move(onGone)) {}
  ~TComponentWatch() override { Watch(nullptr); }

  // Watches `component` (null: nothing) instead of the one watched before.
  void Watch(TComponent* component) {
    if (watched_ == component) return;
    if (watched_ != nullptr) RemoveFreeNotification(watched_);
    watched_ = component;
    if (watched_ != nullptr) FreeNotification(watched_);
  }
  TComponent* Watched() const { return watched_; }

protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == watched_) {
      watched_ = nullptr;
      onGone_(component);
    }
  }

private:
  std::function<void(TComponent*)> onGone_;
  TComponent* watched_ = nullptr;
};

// Implemented by the views that show the marked songs; the song list tells
// them when the marks change.
class TMarksListener {
public:
  virtual ~TMarksListener() = default;
  virtual void MarksChanged() = 0;
};
