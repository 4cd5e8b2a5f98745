// Sends that cross: a window whose thread waits for a reply still answers
// what is sent to it, between processes and between threads of one process.

#include <gtest/gtest.h>

#include <optional>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/loopruntime.h"
#include "platform/winmsg/winmsg.h"
#include "support/scopedenv.h"

namespace {

constexpr char kClass[] = "TCrossWnd";
constexpr std::uint32_t kTimeout = 20000;  // a crossing that is not served hangs this long
constexpr int kRounds = 200;

enum : std::uint32_t {
  kDouble = WM_USER + 1,     // answers wParam * 2
  kAskBack = WM_USER + 2,    // sends kDouble back to the window in lParam, answers that + 1
  kPostsSeen = WM_USER + 3,  // answers how many kNumbered posts arrived so far
  kNumbered = WM_USER + 4,   // posted; wParam counts up
  kPostAndAsk = WM_USER + 5, // posts kNumbered 1 and 2 to lParam, then sends it kPostsSeen
  kHammer = WM_USER + 6,     // posted: send kDouble to lParam kRounds times
  kQuit = WM_USER + 7
};

TWinMessage Msg(std::uint32_t msg, std::int64_t wParam = 0, std::int64_t lParam = 0) {
  TWinMessage m;
  m.msg = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  return m;
}

// One side of the exchanges; `hammered` counts kDouble answers that were right.
struct TSide {
  TLoopRuntime rt;
  TWinMsgWindow window;
  std::vector<std::int64_t> numbered;
  int hammered = 0;

  explicit TSide(const std::string& caption) : window(rt, kClass, caption) {
    window.OnMessage = [this](const TWinMessage& m) -> std::int64_t { return Handle(m); };
  }

  std::int64_t Handle(const TWinMessage& m) {
    switch (m.msg) {
      case kDouble: return m.wParam * 2;
      case kAskBack: {
        std::int64_t r = 0;
        if (!SendMessageTimeout(m.lParam, Msg(kDouble, m.wParam), kTimeout, &r)) return -1;
        return r + 1;
      }
      case kPostsSeen: return static_cast<std::int64_t>(numbered.size());
      case kNumbered: numbered.push_back(m.wParam); return 0;
      case kPostAndAsk: {
        PostMessage(m.lParam, kNumbered, 1, 0);
        PostMessage(m.lParam, kNumbered, 2, 0);
        std::int64_t r = -1;
        SendMessageTimeout(m.lParam, Msg(kPostsSeen), kTimeout, &r);
        return r;
      }
      case kHammer: hammered = Hammer(m.lParam); return 0;
      case kQuit: rt.Quit(); return 0;
      default: return 0;
    }
  }

  int Hammer(THWnd peer) {
    int right = 0;
    for (int i = 0; i < kRounds; ++i) {
      std::int64_t r = 0;
      if (SendMessageTimeout(peer, Msg(kDouble, i), kTimeout, &r) && r == 2 * i) ++right;
    }
    return right;
  }
};

class WinMsgCrossed : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/winmsg-cross-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    runtimeDir_.emplace("XDG_RUNTIME_DIR", root_);
  }
  void TearDown() override {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    std::filesystem::remove_all(root_);
  }

  // A child process with a TSide window "Kind"; it ends on kQuit. Its exit
  // code is the number of right answers of its last kHammer run.
  void StartChild() {
    child_ = ::fork();
    if (child_ == 0) {
      int code = 99;
      try {
        TSide side("Kind");
        side.rt.Run();
        code = side.hammered;
      } catch (...) {
      }
      ::_exit(code > 255 ? 255 : code);
    }
  }
  THWnd WaitForChild() {
    for (int i = 0; i < 2000; ++i) {
      if (THWnd h = FindWindow(kClass, std::string("Kind"))) return h;
      ::usleep(5000);
    }
    return 0;
  }
  int ChildExit() {
    int status = 0;
    ::waitpid(child_, &status, 0);
    child_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string root_;
  std::optional<TScopedEnv> runtimeDir_;
  pid_t child_ = 0;
};

TEST_F(WinMsgCrossed, ProcedureSendsBackToTheWaitingProcess) {
  StartChild();
  TSide me("Eltern");
  const THWnd child = WaitForChild();
  ASSERT_NE(child, 0);
  // The child answers only after the parent, blocked in this send, answered it.
  std::int64_t r = 0;
  ASSERT_TRUE(SendMessageTimeout(child, Msg(kAskBack, 20, me.window.Handle()), kTimeout, &r));
  EXPECT_EQ(r, 41);
  // Twice: the reply path stays in step after a nested exchange.
  ASSERT_TRUE(SendMessageTimeout(child, Msg(kAskBack, 5, me.window.Handle()), kTimeout, &r));
  EXPECT_EQ(r, 11);
  EXPECT_TRUE(PostMessage(child, kQuit, 0, 0));
  EXPECT_EQ(ChildExit(), 0);
}

TEST_F(WinMsgCrossed, PostsArrivingDuringAWaitAreDeliveredAfterItInOrder) {
  StartChild();
  TSide me("Eltern");
  const THWnd child = WaitForChild();
  ASSERT_NE(child, 0);
  std::int64_t seenDuringWait = -1;
  ASSERT_TRUE(SendMessageTimeout(child, Msg(kPostAndAsk, 0, me.window.Handle()), kTimeout, &seenDuringWait));
  // The posts went before the send, but a waiting thread serves sends only.
  EXPECT_EQ(seenDuringWait, 0);
  EXPECT_TRUE(me.numbered.empty());
  for (int i = 0; i < 3000 && me.numbered.size() < 2; ++i) me.rt.RunFor(10);
  EXPECT_EQ(me.numbered, (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE(PostMessage(child, kQuit, 0, 0));
  EXPECT_EQ(ChildExit(), 0);
}

TEST_F(WinMsgCrossed, TwoProcessesSendingToEachOtherAtOnceBothGetAnswers) {
  StartChild();
  TSide me("Eltern");
  const THWnd child = WaitForChild();
  ASSERT_NE(child, 0);
  // The child starts its run of sends; the parent runs its own at the same time.
  ASSERT_TRUE(PostMessage(child, kHammer, 0, me.window.Handle()));
  const int right = me.Hammer(child);
  EXPECT_EQ(right, kRounds);
  // The child may still be sending: the parent's loop answers until it quits.
  ASSERT_TRUE(PostMessage(child, kQuit, 0, 0));
  int exitCode = -1;
  std::atomic<bool> done{false};
  std::thread reaper([&] {
    exitCode = ChildExit();
    done = true;
  });
  while (!done) me.rt.RunFor(10);
  reaper.join();
  EXPECT_EQ(exitCode, kRounds);
}

TEST_F(WinMsgCrossed, TwoThreadsSendingToEachOtherAtOnceBothGetAnswers) {
  std::atomic<THWnd> otherHandle{0};
  std::atomic<int> otherRight{-1};
  std::atomic<bool> go{false};
  TSide me("Eins");
  std::thread other([&] {
    TSide side("Zwei");
    otherHandle = side.window.Handle();
    while (!go) side.rt.RunFor(1);
    otherRight = side.Hammer(me.window.Handle());
    // Serve the first thread until it is through.
    side.rt.Run();
  });
  while (otherHandle == 0) std::this_thread::yield();
  const THWnd two = otherHandle;
  go = true;
  const int right = me.Hammer(two);
  EXPECT_EQ(right, kRounds);
  // A procedure of the other thread sending back to this one while it waits.
  std::int64_t r = 0;
  EXPECT_TRUE(SendMessageTimeout(two, Msg(kAskBack, 7, me.window.Handle()), kTimeout, &r));
  EXPECT_EQ(r, 15);
  while (otherRight < 0) me.rt.RunFor(1);
  EXPECT_TRUE(PostMessage(two, kQuit, 0, 0));
  other.join();
  EXPECT_EQ(otherRight, kRounds);
}

}  // namespace
