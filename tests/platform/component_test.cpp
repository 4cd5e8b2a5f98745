/*
 * Tests ownership in TComponent: an owner destroys the components it owns, an owned component
 * deleted on its own leaves its owner's list, and FreeNotification lets a component hear of
 * another's destruction through Notification with opRemove. TProbe counts each destruction in a
 * shared counter and forgets its peer when told that peer is being removed.
 */
#include <gtest/gtest.h>

#include "platform/component.h"

namespace {

class TProbe : public TComponent {
public:
  TProbe(TComponent* owner, int* destroyed) : TComponent(owner), destroyed_(destroyed) {}
  ~TProbe() override {
    BeginDestruction();
    if (destroyed_) ++*destroyed_;
  }
  TComponent* peer = nullptr;

protected:
  void Notification(TComponent* component, TOperation operation) override {
    // Only the peer's removal clears the pointer; other components and operations leave it as it
    // is.
    if (operation == TOperation::opRemove && component == peer) peer = nullptr;
  }

private:
  int* destroyed_;
};

TEST(Component, OwnerFreesOwnedComponents) {
  int destroyed = 0;
  auto* owner = new TProbe(nullptr, &destroyed);
  new TProbe(owner, &destroyed);
  auto* second = new TProbe(owner, &destroyed);
  second->SetName("Second");
  EXPECT_EQ(owner->ComponentCount(), 2u);
  EXPECT_EQ(owner->FindComponent("Second"), second);
  delete owner;
  EXPECT_EQ(destroyed, 3);
}

TEST(Component, DeletingAnOwnedComponentRemovesItFromItsOwner) {
  int destroyed = 0;
  TProbe owner(nullptr, &destroyed);
  auto* child = new TProbe(&owner, &destroyed);
  delete child;
  EXPECT_EQ(owner.ComponentCount(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(Component, FreeNotificationClearsReferencesInBothDirections) {
  auto a = std::make_unique<TProbe>(nullptr, nullptr);
  auto b = std::make_unique<TProbe>(nullptr, nullptr);
  a->peer = b.get();
  b->peer = a.get();
  a->FreeNotification(b.get());
  // Destroying b notifies a with opRemove, which clears a->peer.
  b.reset();
  EXPECT_EQ(a->peer, nullptr);
  // a no longer knows b: destroying a must not touch freed memory.
  a.reset();
}

}  // namespace
