// The runtime contract on the Qt event loop: the cases the loop backend passes,
// driven by a QEventLoop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/qt/qtruntime.h"

namespace {

// Runs the Qt loop until `quit` is called or `ms` pass; true when quit.
class TLoop {
public:
  // A single-shot guard timer ends exec after ms. The result is true only when Quit ended the loop
  // first.
  bool RunFor(int ms) {
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      timedOut = true;
      loop_.quit();
    });
    guard.start(ms);
    loop_.exec();
    return !timedOut;
  }
  void Quit() { loop_.quit(); }

private:
  QEventLoop loop_;
};

TEST(QtRuntime, RealTimerFiresAfterItsIntervalAndRearms) {
  TQtRuntime rt;
  TLoop loop;
  TTimer t(nullptr, rt);
  t.SetInterval(20);
  const auto start = rt.TickCount();
  std::vector<std::uint64_t> at;
  t.OnTimer = [&](TComponent* sender) {
    EXPECT_EQ(sender, &t);
    at.push_back(rt.TickCount() - start);
    if (at.size() == 3) loop.Quit();
  };
  // A 30 s guard keeps the test from hanging if the timer never fires.
  ASSERT_TRUE(loop.RunFor(30000));
  ASSERT_EQ(at.size(), 3u);
  // Each lower bound is one millisecond under a whole number of 20 ms periods.
  EXPECT_GE(at[0], 19u);
  EXPECT_GE(at[2], 59u);  // three periods, never early
}

TEST(QtRuntime, HandlersMayDisableOrDeleteTimersIncludingThemselves) {
  TQtRuntime rt;
  TLoop loop;
  TComponent owner;
  auto* self = new TTimer(&owner, rt);
  auto* other = new TTimer(&owner, rt);
  auto* oneShot = new TTimer(&owner, rt);
  self->SetInterval(30);
  other->SetInterval(30);
  oneShot->SetInterval(5);
  int selfTicks = 0, otherTicks = 0, oneShotTicks = 0;
  oneShot->OnTimer = [&](TComponent* s) {
    ++oneShotTicks;
    static_cast<TTimer*>(s)->SetEnabled(false);
  };
  self->OnTimer = [&](TComponent* s) {
    ++selfTicks;
    // Deletes the other timer and then this timer itself from inside a handler; nothing may fire
    // for either of them afterwards.
    delete other;
    other = nullptr;
    delete s;
    // The 100 ms delay gives a deleted timer time to misfire before the loop ends.
    QTimer::singleShot(100, [&] { loop.Quit(); });
  };
  other->OnTimer = [&](TComponent*) { ++otherTicks; };
  ASSERT_TRUE(loop.RunFor(30000));
  EXPECT_EQ(oneShotTicks, 1);
  EXPECT_EQ(selfTicks, 1);
  EXPECT_EQ(otherTicks, 0);
  // Only oneShot is still owned, because the handler deleted self and other.
  EXPECT_EQ(owner.ComponentCount(), 1u);
}

TEST(QtRuntime, IntervalChangeInsideHandlerRestartsThePeriod) {
  TQtRuntime rt;
  TLoop loop;
  TTimer t(nullptr, rt);
  t.SetInterval(10);
  const auto start = rt.TickCount();
  std::vector<std::uint64_t> at;
  t.OnTimer = [&](TComponent*) {
    at.push_back(rt.TickCount() - start);
    if (at.size() == 3) {
      t.SetEnabled(false);
      loop.Quit();
      return;
    }
    // The interval goes from 10 to 40 to 160 ms; each new period counts from the change, as the
    // gap checks of 39 and 159 show.
    t.SetInterval(t.Interval() * 4);
  };
  ASSERT_TRUE(loop.RunFor(30000));
  ASSERT_EQ(at.size(), 3u);
  EXPECT_GE(at[1] - at[0], 39u);
  EXPECT_GE(at[2] - at[1], 159u);
}

TEST(QtRuntime, PostsRunInOrderAlsoFromOtherThreadsAndWakeTheLoop) {
  TQtRuntime rt;
  TLoop loop;
  std::vector<std::string> log;
  rt.Post([&] {
    log.push_back("p1");
    // A post made from inside a post runs after p2, which was already queued.
    rt.Post([&] { log.push_back("p3"); });
  });
  rt.Post([&] { log.push_back("p2"); });
  EXPECT_TRUE(log.empty());  // nothing runs inside Post
  rt.ProcessMessages();
  rt.ProcessMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"p1", "p2", "p3"}));

  std::atomic<bool> ran{false};
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A post from another thread must also wake the blocked Qt loop.
    rt.Post([&] {
      ran = true;
      loop.Quit();
    });
  });
  EXPECT_TRUE(loop.RunFor(30000));
  worker.join();
  EXPECT_TRUE(ran);
}

TEST(QtRuntime, PostsPendingWhenTheRuntimeGoesNeverRun) {
  bool ran = false;
  {
    TQtRuntime rt;
    rt.Post([&] { ran = true; });
  }
  // The runtime has been destroyed, so its pending post is dropped rather than run by Qt.
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

TEST(QtRuntime, WatchesAPipeUntilTheWatchIsDropped) {
  TQtRuntime rt;
  TLoop loop;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string got;
  std::unique_ptr<TFdWatch> watch;
  watch = rt.WatchReadable(fds[0], [&] {
    char buf[16];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    if (got == "ping") {
      // Drops the watch from inside its own callback; the loop must cope with that.
      watch.reset();  // the callback ends its own watch
      loop.Quit();
    }
  });
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::write(fds[1], "ping", 4), 4);
  });
  EXPECT_TRUE(loop.RunFor(30000));
  writer.join();
  EXPECT_EQ(got, "ping");
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  // With the watch gone, readable data no longer calls back.
  rt.ProcessMessages();  // no watch left: nothing runs
  EXPECT_EQ(got, "ping");
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
