#pragma once
// The component base: an owner that frees what it owns, a name, and free
// notification so that a component clears its references to one being destroyed.

#include <cstddef>
#include <string>
#include <vector>

enum class TOperation { opInsert, opRemove };

class TComponent {
public:
  // The owner takes ownership: it deletes this component when it is destroyed.
  // Components with an owner are created with `new` and never deleted twice:
  // deleting one directly removes it from its owner first.
  explicit TComponent(TComponent* owner = nullptr);
  virtual ~TComponent();

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  std::size_t ComponentCount() const { return components_.size(); }
  TComponent* Components(std::size_t index) const { return components_.at(index); }
  TComponent* FindComponent(const std::string& name) const;

  // `other` is told (Notification with opRemove) when this component is destroyed.
  void FreeNotification(TComponent* other);
  void RemoveFreeNotification(TComponent* other);

  // True from the start of destruction on.
  bool Destroying() const { return destroying_; }

protected:
  // Called for components inserted into or removed from this one, and for
  // components this one asked to be notified about when they are destroyed.
  virtual void Notification(TComponent* component, TOperation operation);

  // Derived destructors call this first so that peers drop their references
  // while the derived part is still intact. Idempotent.
  void BeginDestruction();

private:
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;      // owned
  std::vector<TComponent*> freeNotifies_;    // peers to tell on destruction (both directions)
  bool destroying_ = false;
};
