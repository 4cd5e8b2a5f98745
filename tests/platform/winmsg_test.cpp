/*
 * Tests a window-message layer that works across processes: windows register under a runtime
 * folder and are found by class and caption, then take synchronous sends, posts and copy-data
 * messages. The WinMsg fixture gives each test a fresh XDG_RUNTIME_DIR and collects the layer's
 * log lines, so tests can check that dropped or refused input was reported. Children started with
 * Fork are killed and reaped in TearDown unless a test has already waited for them. Raw socket
 * helpers go around the client API to send malformed frames, flood a window with requests, or
 * connect as another user.
 */
#include <gtest/gtest.h>

#include <optional>
#include <fcntl.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/loopruntime.h"
#include "platform/winmsg/winmsg.h"
#include "support/scopedenv.h"

namespace {

// Every window in these tests uses this class, so FindWindow(kClass) with no caption sees only the
// test's own windows.
constexpr char kClass[] = "TTestWnd";

// Builds the message passed to SendMessageTimeout; parameters that are not given stay zero.
TWinMessage Msg(std::uint32_t msg, std::int64_t wParam = 0, std::int64_t lParam = 0) {
  TWinMessage m;
  m.msg = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  return m;
}

// Each test gets its own runtime folder, so parallel runs never meet.
class WinMsg : public ::testing::Test {
protected:
  // mkdtemp writes the real folder name back into tmpl, so root_ gets the created path; the scoped
  // variable restores XDG_RUNTIME_DIR when the fixture ends.
  void SetUp() override {
    char tmpl[] = "/tmp/winmsg-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    runtimeDir_.emplace("XDG_RUNTIME_DIR", root_);
    SetWinMsgLogSink([this](const std::string& text) { log_.push_back(text); });
  }
  // Children are killed before the folder is removed. The sink is reset before log_ goes away,
  // because the lambda captures this.
  void TearDown() override {
    for (pid_t pid : children_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    SetWinMsgLogSink(nullptr);
    std::filesystem::remove_all(root_);
  }

  // Forks a child running `body`; its return value is the exit code.
  pid_t Fork(const std::function<int()>& body) {
    // The child converts any exception into exit code 99 and leaves through _exit. That skips
    // atexit handlers, so it never runs the parent's test teardown a second time.
    const pid_t pid = ::fork();
    if (pid == 0) {
      int code = 99;
      try {
        code = body();
      } catch (...) {
      }
      ::_exit(code);
    }
    // Only the parent records the pid, so TearDown can kill any child a test left running.
    children_.push_back(pid);
    return pid;
  }

  // Waits for a window of the class to appear (10 s at most).
  THWnd WaitForWindow(const std::string& caption) {
    // Polls 1000 times, 10 ms apart.
    for (int i = 0; i < 1000; ++i) {
      if (THWnd h = FindWindow(kClass, caption)) return h;
      ::usleep(10000);
    }
    return 0;
  }

  int WaitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A reaped pid is dropped so TearDown does not signal or wait for it again after the system
    // may have reused it.
    children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
    // Gives -1 when the child died from a signal, for example the SIGKILL in TearDown.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool LogHas(const std::string& part) const {
    for (const auto& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  std::string root_;
  std::optional<TScopedEnv> runtimeDir_;
  std::vector<std::string> log_;
  std::vector<pid_t> children_;
};

// A child window: WM_USER+1 adds wParam and lParam; WM_USER+2 posts carry a
// running number in wParam; WM_USER+3 answers how many arrived in order (-1 on
// a gap); WM_COPYDATA answers dwData*1000 + cbData when the text is "Lied.mp3";
// WM_CLOSE ends the child.
int AnsweringChild() {
  TLoopRuntime rt;
  TWinMsgWindow w(rt, kClass, "Kind");
  std::int64_t next = 0;
  bool inOrder = true;
  w.OnMessage = [&](const TWinMessage& m) -> std::int64_t {
    switch (m.msg) {
      case WM_USER + 1: return m.wParam + m.lParam;
      case WM_USER + 2:
        // Any post whose running number skips or repeats marks the sequence as out of order for
        // good.
        if (m.wParam != next) inOrder = false;
        ++next;
        return 0;
      case WM_USER + 3: return inOrder ? next : -1;
      case WM_COPYDATA:
        // The compared string is 9 bytes long, the terminating NUL included. A match with dwData
        // 17 answers 17*1000+9 = 17009, and any other payload answers -2.
        return m.data == std::string("Lied.mp3", 9) ? static_cast<std::int64_t>(m.dwData) * 1000 + 9 : -2;
      // Quit lets rt.Run return, so the child exits with 0 and the parent's WaitExit can check
      // that.
      case WM_CLOSE: rt.Quit(); return 0;
      default: return 0;
    }
  };
  rt.Run();
  return 0;
}

std::string SocketPath(THWnd h) {
  // Takes the pid from the top bits of the handle and the number from the low 24 bits, so a handle
  // with top part 1234 and low part 1 maps to ".../1234-1.sock".
  return WinMsgFolder() + "/" + std::to_string(h >> 24) + "-" + std::to_string(h & 0xFFFFFF) + ".sock";
}

int RawConnect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The copy leaves the last byte alone, and addr{} has already zeroed it, so the path always ends
  // in a terminator.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(WinMsg, SendPostCopyDataAndCloseBetweenProcesses) {
  const pid_t child = Fork(AnsweringChild);
  const THWnd h = WaitForWindow("Kind");
  ASSERT_NE(h, 0);
  EXPECT_EQ(FindWindow(kClass), h);
  EXPECT_EQ(FindWindow(kClass, std::string("Anders")), 0);
  EXPECT_EQ(WindowProcessId(h), child);
  bool listed = false;
  for (const auto& w : EnumWindows()) listed |= w.handle == h && w.pid == child && w.caption == "Kind";
  EXPECT_TRUE(listed);

  EXPECT_EQ(SendMessage(h, WM_USER + 1, 40, 2), 42);
  // The negative value above 32 bits checks that wParam and lParam travel as full 64-bit signed
  // values.
  EXPECT_EQ(SendMessage(h, WM_USER + 1, -5, -(std::int64_t(1) << 40)), -5 - (std::int64_t(1) << 40));
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(PostMessage(h, WM_USER + 2, i, 0));
  EXPECT_EQ(SendMessage(h, WM_USER + 3, 0, 0), 2000);  // all posts delivered, in order, before the send

  std::int64_t result = 0;
  ASSERT_TRUE(SendCopyData(h, 0, 17, "Lied.mp3", &result));
  EXPECT_EQ(result, 17009);
  EXPECT_FALSE(SendCopyData(h, 0, 17, std::string(kMaxCopyData + 1, 'x'), &result));  // refused by the sender
  EXPECT_EQ(SendMessage(h, WM_USER + 1, 1, 1), 2);  // and the window still serves

  ASSERT_TRUE(PostMessage(h, WM_CLOSE, 0, 0));
  EXPECT_EQ(WaitExit(child), 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(FindWindow(kClass), 0);
  // Once the owner has exited, sending fails instead of blocking until the timeout.
  EXPECT_FALSE(SendMessageTimeout(h, Msg(WM_USER + 1), 1000, &result));
}

TEST_F(WinMsg, HungPeerTimesOutAndDeadPeerIsCleanedUp) {
  const pid_t child = Fork([] {
    TLoopRuntime rt;
    TWinMsgWindow w(rt, kClass, "Haengt");
    for (;;) ::pause();  // registered, but never runs its loop
    return 0;
  });
  const THWnd h = WaitForWindow("Haengt");
  ASSERT_NE(h, 0);
  std::int64_t result = 0;
  // The child never pumps its loop, so the send gives up after 200 ms.
  EXPECT_FALSE(SendMessageTimeout(h, Msg(WM_USER + 1, 1, 2), 200, &result));
  EXPECT_TRUE(PostMessage(h, WM_USER, 0, 0));  // queued by the system

  ::kill(child, SIGKILL);
  WaitExit(child);
  // All of the child's files begin with "<pid>-", which is the same prefix SocketPath builds from
  // a handle.
  const std::string base = WinMsgFolder() + "/" + std::to_string(child) + "-";
  bool leftBehind = false;
  for (const auto& e : std::filesystem::directory_iterator(WinMsgFolder()))
    leftBehind |= e.path().string().rfind(base, 0) == 0;
  EXPECT_TRUE(leftBehind);  // a killed process cannot remove its files
  // This FindWindow call has to remove the dead process's files, as the loop that follows checks.
  EXPECT_EQ(FindWindow(kClass), 0);
  for (const auto& e : std::filesystem::directory_iterator(WinMsgFolder()))
    EXPECT_NE(e.path().string().rfind(base, 0), 0u) << e.path();
  struct stat st {};
  ASSERT_EQ(::stat(WinMsgFolder().c_str(), &st), 0);
  // The folder is kept private to its owner: mode 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(WinMsg, BadInputIsDroppedAndTheWindowKeepsServing) {
  TLoopRuntime rt;
  TWinMsgWindow w(rt, kClass, "Empfang");
  std::vector<std::int64_t> got;
  w.OnMessage = [&](const TWinMessage& m) -> std::int64_t {
    got.push_back(m.wParam);
    return m.wParam * 2;
  };
  std::mt19937 rng(1234);
  // Random bytes, a bad body followed by a good post, a truncated frame, an oversized length.
  std::string random(5000, '\0');
  for (char& c : random) c = static_cast<char>(rng());
  TFrame bad;
  bad.message.wParam = 1;
  std::string badBody = EncodeFrame(bad);
  badBody[4] = 7;  // unknown kind
  TFrame good;
  good.message.msg = WM_USER;
  good.message.wParam = 5;
  std::string truncated = EncodeFrame(good).substr(0, 20);
  std::string huge = "\xff\xff\xff\x7f" + std::string(100, 'a');
  std::vector<int> fds;
  // Each malformed input goes over its own connection, so one connection's failure cannot hide
  // another's.
  for (const std::string& bytes : {random, badBody + EncodeFrame(good), truncated, huge}) {
    const int fd = RawConnect(SocketPath(w.Handle()));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    fds.push_back(fd);
  }
  ::close(fds[2]);  // the truncated frame's sender goes away
  // Pumps the loop for up to about 30 s, until the good post has arrived and the truncation has
  // been logged.
  for (int i = 0; i < 3000 && (got.empty() || !LogHas("Unvollständige")); ++i) rt.RunFor(10);
  // Only the good post that followed the bad body gets through; the random bytes and the other
  // inputs deliver nothing.
  EXPECT_EQ(got, std::vector<std::int64_t>{5});
  EXPECT_TRUE(LogHas("Fehlerhafte Nachricht"));
  EXPECT_TRUE(LogHas("ungültiger Länge"));
  EXPECT_TRUE(LogHas("Unvollständige"));

  // Another process still gets its answers.
  const THWnd h = w.Handle();
  // The child's SendMessage is answered only while the parent keeps pumping rt, so the parent
  // polls with WNOHANG instead of blocking.
  const pid_t child = Fork([h] { return SendMessage(h, WM_USER, 21, 0) == 42 ? 0 : 1; });
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) rt.RunFor(10);
  // The child has already been reaped here, so TearDown must not wait for it.
  children_.clear();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : fds)
    if (fd != fds[2]) ::close(fd);
}

TEST_F(WinMsg, PeerThatNeverReadsRepliesIsDisconnected) {
  TLoopRuntime rt;
  TWinMsgWindow w(rt, kClass, "Empfang");
  w.OnMessage = [](const TWinMessage&) -> std::int64_t { return 1; };
  const int fd = RawConnect(SocketPath(w.Handle()));
  ASSERT_GE(fd, 0);
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  TFrame send;
  send.kind = TFrameKind::fkSend;
  const std::string frame = EncodeFrame(send);
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += frame;
  // Each send frame asks for a reply, and this peer never reads them, so the replies back up until
  // the window logs that it cannot deliver one and drops the connection.
  for (int round = 0; round < 2000 && !LogHas("Antwort nicht zustellbar"); ++round) {
    (void)::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL);  // partial writes are fine: garbage is also tested
    rt.RunFor(1);
  }
  EXPECT_TRUE(LogHas("Antwort nicht zustellbar"));
  rt.RunFor(10);
  EXPECT_EQ(w.ConnectionCount(), 0u);
  ::close(fd);
}

TEST_F(WinMsg, SendFromAnotherThreadRunsOnTheWindowsThread) {
  TLoopRuntime rt;
  TWinMsgWindow w(rt, kClass, "Empfang");
  const auto mainThread = std::this_thread::get_id();
  bool onMainThread = false;
  w.OnMessage = [&](const TWinMessage& m) -> std::int64_t {
    onMainThread = std::this_thread::get_id() == mainThread;
    return m.wParam + 1;
  };
  std::int64_t result = 0;
  bool ok = false;
  std::thread sender([&] {
    // Blocks the sender thread until the main thread's loop has handled the message. Quitting
    // afterwards is what ends rt.Run.
    ok = SendMessageTimeout(w.Handle(), Msg(WM_USER, 41), 10000, &result);
    rt.Quit();
  });
  rt.Run();
  sender.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(onMainThread);
}

// Root only: a process that runs with another effective user id. The file
// system user id stays root so that it can reach the private folder; the peer
// check must still refuse it.
bool BecomeNobody() { return ::setresuid(65534, 65534, 0) == 0 && (::setfsuid(0), true); }

TEST_F(WinMsg, OtherUserIsRefusedOnBothSides) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to change the user id";
  TLoopRuntime rt;
  TWinMsgWindow w(rt, kClass, "Empfang");
  int delivered = 0;
  w.OnMessage = [&](const TWinMessage&) -> std::int64_t { ++delivered; return 1; };
  const THWnd h = w.Handle();
  TFrame request;
  request.kind = TFrameKind::fkSend;
  const std::string frame = EncodeFrame(request);
  const std::string path = SocketPath(h);
  // Capturing by reference is fine here, because the forked child has its own copy of the parent's
  // memory.
  const pid_t sender = Fork([&] {
    if (!BecomeNobody()) return 3;
    const int fd = RawConnect(path);
    if (fd < 0) return 4;
    // A send that comes up short also passes, since the window may already have shut the
    // connection.
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) return 0;
    char c;
    return ::read(fd, &c, 1) <= 0 ? 0 : 1;  // closed without an answer
  });
  int status = 0;
  while (::waitpid(sender, &status, WNOHANG) == 0) rt.RunFor(10);
  children_.clear();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(delivered, 0);
  EXPECT_TRUE(LogHas("anderen Benutzers"));

  // A window whose socket listens under another user is not talked to.
  const std::string folder = WinMsgFolder();
  // The pipe tells the parent when the foreign child has created its socket and info file.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t foreign = Fork([&] {
    ::close(ready[0]);
    if (!BecomeNobody()) return 3;
    const std::string base = folder + "/" + std::to_string(::getpid()) + "-1";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (base + ".sock").c_str(), sizeof addr.sun_path - 1);
    // Binds a socket while running under the other user id, so that socket belongs to another
    // user.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) return 4;
    FILE* info = std::fopen((base + ".info").c_str(), "wb");
    // A hand-written info file with the class and the caption, each followed by a NUL, so that
    // FindWindow lists this foreign socket.
    std::fwrite("TTestWnd\0Fremd\0", 1, 15, info);
    std::fclose(info);
    (void)::write(ready[1], "x", 1);
    for (;;) ::pause();
    return 0;
  });
  ::close(ready[1]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  const THWnd fh = FindWindow(kClass, std::string("Fremd"));
  ASSERT_NE(fh, 0);
  std::int64_t r = 0;
  // The client refuses to talk to a socket that another user owns, so the send fails and the
  // refusal is logged.
  EXPECT_FALSE(SendMessageTimeout(fh, Msg(WM_USER), 2000, &r));
  EXPECT_TRUE(LogHas("gehört einem anderen Benutzer"));
  ::kill(foreign, SIGKILL);
}

}  // namespace
