#include "platform/component.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  BeginDestruction();
  // Owned components go first, newest first, as each removes itself from the list.
  while (!components_.empty()) {
    TComponent* child = components_.back();
    delete child;  // the child's destructor calls RemoveComponent on us
  }
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::BeginDestruction() {
  if (destroying_) return;
  destroying_ = true;
  // Tell every peer that registered interest; each drops its reference to us.
  auto peers = freeNotifies_;
  freeNotifies_.clear();
  for (TComponent* peer : peers) {
    auto& back = peer->freeNotifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    peer->Notification(this, TOperation::opRemove);
  }
  if (owner_ && !owner_->destroying_) owner_->Notification(this, TOperation::opRemove);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_) {
    if (c->name_ == name) return c;
  }
  return nullptr;
}

void TComponent::FreeNotification(TComponent* other) {
  if (!other || other == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end())
    freeNotifies_.push_back(other);
  // Both directions: whichever dies first tells the other, so no dangling entry stays.
  if (std::find(other->freeNotifies_.begin(), other->freeNotifies_.end(), this) ==
      other->freeNotifies_.end())
    other->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
  if (!other) return;
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), other),
                      freeNotifies_.end());
  other->freeNotifies_.erase(
      std::remove(other->freeNotifies_.begin(), other->freeNotifies_.end(), this),
      other->freeNotifies_.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::InsertComponent(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  components_.erase(std::remove(components_.begin(), components_.end(), component),
                    components_.end());
  component->owner_ = nullptr;
}
