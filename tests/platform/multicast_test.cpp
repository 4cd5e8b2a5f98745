// Multicast events: several listeners, removal by token, removal during a call,
// the single-handler assignment form, reference arguments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/multicast.h"

namespace {

using TEvent = TMulticast<void(int)>;

TEST(Multicast, ListenersRunInOrderAndRemoveByToken) {
  TEvent event;
  EXPECT_FALSE(event);
  std::vector<std::string> seen;
  auto a = event.Add([&](int v) { seen.push_back("a" + std::to_string(v)); });
  auto b = event.Add([&](int v) { seen.push_back("b" + std::to_string(v)); });
  EXPECT_NE(a, b);
  EXPECT_TRUE(event);
  event(1);
  event.Remove(a);
  event.Remove(a);       // twice: ignored
  event.Remove(12345);   // unknown: ignored
  event(2);
  event.Remove(b);
  EXPECT_FALSE(event);
  event(3);
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "b2"}));
  EXPECT_EQ(event.Add(nullptr), 0u);
  EXPECT_FALSE(event);
}

TEST(Multicast, AssignmentReplacesEveryListener) {
  TEvent event;
  int first = 0, second = 0;
  event.Add([&](int) { ++first; });
  event.Add([&](int) { ++first; });
  event = [&](int) { ++second; };
  event(0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  event = nullptr;
  EXPECT_FALSE(event);
}

TEST(Multicast, RemovalDuringACallIsSafe) {
  TEvent event;
  std::vector<int> seen;
  TEvent::Token self = 0, later = 0;
  self = event.Add([&](int v) {
    seen.push_back(10 + v);
    event.Remove(self);   // itself
    event.Remove(later);  // one still to come in this call: not called
  });
  later = event.Add([&](int v) { seen.push_back(20 + v); });
  event.Add([&](int v) {
    seen.push_back(30 + v);
    event.Add([&](int w) { seen.push_back(40 + w); });  // first called by the next call
  });
  event(1);
  event(2);
  EXPECT_EQ(seen, (std::vector<int>{11, 31, 32, 42}));
}

TEST(Multicast, ASingleListenerMayReplaceItselfWhileRunning) {
  TEvent event;
  int calls = 0;
  event = [&](int) {
    ++calls;
    event = [&](int) { calls += 100; };  // destroys the running handler's slot
  };
  event(0);
  event(0);
  EXPECT_EQ(calls, 101);
}

TEST(Multicast, ReferenceArgumentsAreSharedByAllListeners) {
  TMulticast<void(bool&)> event;
  event.Add([](bool& flag) { flag = !flag; });
  event.Add([](bool& flag) { flag = !flag; });
  event.Add([](bool& flag) { flag = !flag; });
  bool flag = false;
  event(flag);
  EXPECT_TRUE(flag);
}

}  // namespace
