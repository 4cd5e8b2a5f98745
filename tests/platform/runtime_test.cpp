/*
 * Tests the two runtimes that drive TTimer, posted functions and descriptor watches: TTestRuntime
 * keeps a simulated clock that only Advance moves and fires due timers in time order, while
 * TLoopRuntime runs a real loop that Run or RunFor drive until Quit or timeout. The tests pin the
 * order of timers due together, rearming after each tick, handlers changing or deleting their own
 * or other timers, posts made inside posts or from another thread, and watches ended from their
 * own callback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/loopruntime.h"
#include "platform/testruntime.h"

namespace {

TEST(TestRuntime, TimersFireInTimeOrderAndRearm) {
  TTestRuntime rt;
  std::vector<std::string> log;
  TTimer a(nullptr, rt), b(nullptr, rt);
  a.SetInterval(300);
  b.SetInterval(200);
  a.OnTimer = [&](TComponent* sender) {
    EXPECT_EQ(sender, &a);
    log.push_back("a" + std::to_string(rt.TickCount()));
  };
  b.OnTimer = [&](TComponent*) { log.push_back("b" + std::to_string(rt.TickCount())); };
  rt.Advance(650);
  // At 600 both are due; b was re-armed at 400, a at 300, so a (armed earlier) goes first.
  EXPECT_EQ(log, (std::vector<std::string>{"b200", "a300", "b400", "a600", "b600"}));
  EXPECT_EQ(rt.TickCount(), 650u);
  log.clear();
  // b's next tick is at 800: 149 ms stops at 799 and the last millisecond reaches it.
  rt.Advance(149);
  EXPECT_TRUE(log.empty());
  rt.Advance(1);
  EXPECT_EQ(log, (std::vector<std::string>{"b800"}));
}

TEST(TestRuntime, ThirtySecondsOfTicksRunWithoutWaiting) {
  TTestRuntime rt;
  TTimer t(nullptr, rt);
  t.SetInterval(250);
  int ticks = 0;
  t.OnTimer = [&](TComponent*) { ++ticks; };
  rt.Advance(30000);
  // 30000 / 250 = 120 ticks, the last exactly at 30000.
  EXPECT_EQ(ticks, 120);
}

TEST(TestRuntime, DisabledOrZeroIntervalTimersStayQuiet) {
  TTestRuntime rt;
  TTimer t(nullptr, rt);
  int ticks = 0;
  t.OnTimer = [&](TComponent*) { ++ticks; };
  t.SetEnabled(false);
  rt.Advance(5000);
  EXPECT_EQ(ticks, 0);
  // An interval of 0 keeps even an enabled timer quiet.
  t.SetInterval(0);
  t.SetEnabled(true);
  rt.Advance(5000);
  EXPECT_EQ(ticks, 0);
  t.SetInterval(100);  // starts counting now
  rt.Advance(99);
  EXPECT_EQ(ticks, 0);
  rt.Advance(1);
  EXPECT_EQ(ticks, 1);
}

TEST(TestRuntime, HandlersMayDisableChangeOrDeleteTimers) {
  TTestRuntime rt;
  TComponent owner;
  auto* self = new TTimer(&owner, rt);
  auto* other = new TTimer(&owner, rt);
  auto* oneShot = new TTimer(&owner, rt);
  self->SetInterval(100);
  other->SetInterval(100);  // due at the same time as `self`, armed later
  oneShot->SetInterval(50);
  int selfTicks = 0, otherTicks = 0, oneShotTicks = 0;
  oneShot->OnTimer = [&](TComponent* s) {
    ++oneShotTicks;
    static_cast<TTimer*>(s)->SetEnabled(false);
  };
  self->OnTimer = [&](TComponent* s) {
    ++selfTicks;
    // other is due at 100 as well and armed later, so it would run next; deleting it now must keep
    // it from running.
    delete other;  // deletes a timer that is due at this very moment
    other = nullptr;
    delete s;      // and itself
  };
  other->OnTimer = [&](TComponent*) { ++otherTicks; };
  rt.Advance(1000);
  EXPECT_EQ(oneShotTicks, 1);
  EXPECT_EQ(selfTicks, 1);
  EXPECT_EQ(otherTicks, 0);
  // Both deleted timers left their owner's list; oneShot remains because it was only disabled.
  EXPECT_EQ(owner.ComponentCount(), 1u);
}

TEST(TestRuntime, IntervalChangeInsideHandlerRestartsThePeriod) {
  TTestRuntime rt;
  TTimer t(nullptr, rt);
  t.SetInterval(100);
  std::vector<std::uint64_t> at;
  t.OnTimer = [&](TComponent*) {
    at.push_back(rt.TickCount());
    // Each new period counts from the tick that set it: 100, then +200 = 300, +400 = 700, +800 =
    // 1500.
    t.SetInterval(t.Interval() * 2);
  };
  rt.Advance(1500);
  EXPECT_EQ(at, (std::vector<std::uint64_t>{100, 300, 700, 1500}));
}

TEST(TestRuntime, PostedFunctionsRunOnProcessMessagesAndBetweenTimers) {
  TTestRuntime rt;
  std::vector<std::string> log;
  rt.Post([&] {
    log.push_back("p1");
    // A post made while posts run is run by the same ProcessMessages call.
    rt.Post([&] { log.push_back("p2"); });
  });
  EXPECT_TRUE(log.empty());
  rt.ProcessMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"p1", "p2"}));
  TTimer t(nullptr, rt);
  t.SetInterval(10);
  t.OnTimer = [&](TComponent*) {
    log.push_back("t");
    t.SetEnabled(false);
    rt.Post([&] { log.push_back("after"); });
  };
  // The post from the handler runs right after it, within the same Advance.
  rt.Advance(20);
  EXPECT_EQ(log, (std::vector<std::string>{"p1", "p2", "t", "after"}));
}

TEST(LoopRuntime, RealTimerFiresAfterItsInterval) {
  TLoopRuntime rt;
  TTimer t(nullptr, rt);
  t.SetInterval(20);
  const auto start = rt.TickCount();
  std::uint64_t firedAt = 0;
  t.OnTimer = [&](TComponent*) {
    firedAt = rt.TickCount();
    rt.Quit();
  };
  // RunFor returns true here because Quit ended it before its time ran out.
  EXPECT_TRUE(rt.RunFor(30000));
  EXPECT_GE(firedAt - start, 20u);
}

TEST(LoopRuntime, RunForReturnsAfterItsTimeWithoutWork) {
  TLoopRuntime rt;
  const auto start = rt.TickCount();
  // With nothing to do RunFor waits its full time and returns false.
  EXPECT_FALSE(rt.RunFor(30));
  EXPECT_GE(rt.TickCount() - start, 30u);
}

TEST(LoopRuntime, PostFromAnotherThreadWakesTheLoop) {
  TLoopRuntime rt;
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rt.Post([&] {
      ran = true;
      rt.Quit();
    });
  });
  rt.Run();  // no timer and no watch: only the post can end this (else the test times out)
  worker.join();
  EXPECT_TRUE(ran);
}

TEST(LoopRuntime, WatchesAPipeUntilTheWatchIsDropped) {
  TLoopRuntime rt;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string got;
  std::unique_ptr<TFdWatch> watch;
  watch = rt.WatchReadable(fds[0], [&] {
    char buf[16];
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    if (got == "ping") {
      watch.reset();  // the callback ends its own watch
      rt.Quit();
    }
  });
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::write(fds[1], "ping", 4), 4);
  });
  EXPECT_TRUE(rt.RunFor(30000));
  writer.join();
  EXPECT_EQ(got, "ping");
  // The callback's reset left watch empty.
  EXPECT_EQ(watch, nullptr);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  rt.ProcessMessages();  // no watch left: nothing runs
  EXPECT_EQ(got, "ping");
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(TestRuntime, WatchedDescriptorRunsOnProcessMessages) {
  TTestRuntime rt;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int calls = 0;
  auto watch = rt.WatchReadable(fds[0], [&] {
    char c;
    // Each call reads its one byte, so the pipe is drained and a later ProcessMessages finds
    // nothing to read.
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    ++calls;
  });
  // Nothing is written yet, so the callback is not called.
  rt.ProcessMessages();
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(::write(fds[1], "a", 1), 1);
  rt.ProcessMessages();
  EXPECT_EQ(calls, 1);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
