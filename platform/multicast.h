#pragma once
// TMulticast: a component event with any number of listeners.
//
//   db.OnChange.Add(handler)   adds a listener and returns its token;
//   db.OnChange.Remove(token)  removes it again (also from inside a call);
//   db.OnChange = handler      replaces every listener by this one (the
//                              single-handler form the components started with);
//   if (OnChange) OnChange(this, i, t)
//                              calls every listener in the order they were added.
//
// A listener added during a call is first called by the next call; one removed
// during a call (itself or another) is not called any more in that call. The
// listeners are called on the thread that fires the event; components fire on
// their runtime thread only, so no lock is taken.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

template <class Signature>
class TMulticast;

template <class... Args>
class TMulticast<void(Args...)> {
public:
  using Handler = std::function<void(Args...)>;
  using Token = std::uint64_t;

  TMulticast() = default;
  // Implicit so that a handler converts to an event as a std::function did.
  TMulticast(Handler handler) { Add(std::move(handler)); }  // NOLINT(google-explicit-constructor)
  TMulticast(std::nullptr_t) {}                             // NOLINT(google-explicit-constructor)

  TMulticast& operator=(Handler handler) {
    Clear();
    Add(std::move(handler));
    return *this;
  }
  TMulticast& operator=(std::nullptr_t) {
    Clear();
    return *this;
  }

  // An empty handler adds nothing and returns token 0.
  Token Add(Handler handler) {
    if (!handler) return 0;
    auto slot = std::make_shared<Slot>(Slot{++lastToken_, std::move(handler), true});
    slots_.push_back(slot);
    return slot->token;
  }

  // Unknown tokens (and 0) are ignored.
  void Remove(Token token) {
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
      if ((*it)->token == token) {
        (*it)->alive = false;
        slots_.erase(it);
        return;
      }
    }
  }

  void Clear() {
    for (auto& slot : slots_) slot->alive = false;
    slots_.clear();
  }

  std::size_t Count() const { return slots_.size(); }
  explicit operator bool() const { return !slots_.empty(); }

  // Arguments are passed on as lvalues to each listener, so a reference
  // argument (bool& ShowException) is seen and changed by all of them.
  void operator()(Args... args) const {
    if (slots_.empty()) return;
    if (slots_.size() == 1) {
      // The common case: no snapshot vector; the slot is kept alive while it runs.
      std::shared_ptr<Slot> slot = slots_.front();
      slot->handler(args...);
      return;
    }
    const std::vector<std::shared_ptr<Slot>> snapshot = slots_;
    for (const auto& slot : snapshot) {
      if (slot->alive) slot->handler(args...);
    }
  }

private:
  struct Slot {
    Token token;
    Handler handler;
    bool alive;
  };
  std::vector<std::shared_ptr<Slot>> slots_;
  Token lastToken_ = 0;
};
