#include "platform/winmsg/winmsg.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// Connections one window keeps open at most; further peers are refused.
constexpr std::size_t kMaxConnections = 64;
constexpr std::size_t kReadChunk = 64 * 1024;

std::mutex gLogMutex;
std::function<void(const std::string&)> gLogSink = [](const std::string& text) {
  std::fprintf(stderr, "winmsg: %s\n", text.c_str());
};

void Log(const std::string& text) {
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard lock(gLogMutex);
    sink = gLogSink;
  }
  if (sink) sink(text);
}

std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

constexpr int kHandleShift = 24;

THWnd MakeHandle(int pid, std::uint32_t n) {
  return (static_cast<THWnd>(pid) << kHandleShift) | static_cast<THWnd>(n & 0xFFFFFF);
}
int HandlePid(THWnd h) { return static_cast<int>(h >> kHandleShift); }
std::uint32_t HandleIndex(THWnd h) { return static_cast<std::uint32_t>(h & 0xFFFFFF); }

std::string BaseName(THWnd h) {
  return std::to_string(HandlePid(h)) + "-" + std::to_string(HandleIndex(h));
}

bool ProcessAlive(int pid) {
  if (pid <= 0) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// The folder must be a real directory of ours and private.
bool EnsurePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

bool PeerIsSameUser(int fd) {
  ucred cred {};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

void RemoveFiles(THWnd h) {
  const std::string base = WinMsgFolder() + "/" + BaseName(h);
  ::unlink((base + ".sock").c_str());
  ::unlink((base + ".info").c_str());
}

// Windows of this process, for sends that stay inside it.
std::mutex gLocalMutex;
std::map<THWnd, TWinMsgWindow*> gLocal;
std::atomic<std::uint32_t> gNextIndex{1};

}  // namespace

// Work other threads of this process hand to one thread: the sends to its
// windows, and the wake-up when a send of its own has been answered.
struct TThreadInbox {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  int eventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

  TThreadInbox() = default;
  TThreadInbox(const TThreadInbox&) = delete;
  TThreadInbox& operator=(const TThreadInbox&) = delete;
  ~TThreadInbox() {
    if (eventFd >= 0) ::close(eventFd);
  }
  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(eventFd, &one, sizeof one);
  }
  void Push(std::function<void()> task) {
    {
      std::lock_guard lock(mutex);
      tasks.push_back(std::move(task));
    }
    Wake();
  }
  void ClearWake() {
    std::uint64_t value = 0;
    while (::read(eventFd, &value, sizeof value) > 0) {
    }
  }
  // Each task runs once, on whichever path reaches it first (the loop or a wait).
  void RunAll() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex);
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
    }
  }
};

namespace {

std::shared_ptr<TThreadInbox> ThisThreadInbox() {
  thread_local const std::shared_ptr<TThreadInbox> inbox = std::make_shared<TThreadInbox>();
  return inbox;
}

}  // namespace

// A thread that waits for a reply serves its own windows meanwhile.
class TSendWait {
public:
  // Waits until `fd` (when >= 0) is readable or `done()` holds, at most until
  // `deadline`; false on timeout.
  static bool Wait(int fd, std::uint64_t deadline, const std::function<bool()>& done);
  // A send to a window of another thread of this process. The call is queued
  // on that thread's inbox and handed to its runtime, so it is served by the
  // loop or by a wait of that thread, whichever comes first.
  static bool CrossThread(THWnd hwnd, const TWinMessage& message, std::uint32_t timeoutMs,
                          std::int64_t* result);
};

namespace {

// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitFd(int fd, short events, std::uint64_t deadline) {
  for (;;) {
    const std::uint64_t now = NowMs();
    if (now >= deadline) return false;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min<std::uint64_t>(deadline - now, 60000)));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// One cached outgoing connection per target window, shared by the threads of
// this process; its mutex keeps a request and its reply together.
// One thread at a time exchanges messages on a connection; others wait for
// their turn at most their timeout. (A flag under a plain mutex rather than a
// timed mutex: ThreadSanitizer does not see the clock lock that timed mutexes
// use and reports their unlock as foreign.)
struct TOutConn {
  std::mutex mutex;
  std::condition_variable freed;
  bool busy = false;
  std::thread::id holder;
  int fd = -1;
  std::uint32_t seq = 0;
  pid_t owner = ::getpid();
  ~TOutConn() {
    if (fd >= 0) ::close(fd);
  }
};

std::mutex gOutMutex;
std::map<THWnd, std::shared_ptr<TOutConn>> gOut;

std::shared_ptr<TOutConn> OutConn(THWnd h) {
  std::lock_guard lock(gOutMutex);
  auto& c = gOut[h];
  // A connection inherited through fork belongs to the parent; the child's
  // copy of the descriptor is closed when the entry is replaced.
  if (!c || c->owner != ::getpid()) c = std::make_shared<TOutConn>();
  return c;
}

void ForgetOutConn(THWnd h, const std::shared_ptr<TOutConn>& c) {
  if (c->fd >= 0) ::close(c->fd);
  c->fd = -1;
  std::lock_guard lock(gOutMutex);
  auto it = gOut.find(h);
  if (it != gOut.end() && it->second == c) gOut.erase(it);
}

// Connects `c` (locked by the caller) to the window; false when it is gone or foreign.
bool Connect(THWnd h, TOutConn& c, std::uint64_t deadline) {
  if (c.fd >= 0) return true;
  const std::string path = WinMsgFolder() + "/" + BaseName(h) + ".sock";
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN && NowMs() < deadline) {  // listen queue full: retry shortly
      ::usleep(1000);
      continue;
    }
    const int err = errno;
    ::close(fd);
    if ((err == ECONNREFUSED || err == ENOENT) && !ProcessAlive(HandlePid(h))) RemoveFiles(h);
    return false;
  }
  if (!PeerIsSameUser(fd)) {
    Log("Fenster " + BaseName(h) + " gehört einem anderen Benutzer; Verbindung abgelehnt");
    ::close(fd);
    return false;
  }
  c.fd = fd;
  return true;
}

bool WriteAll(int fd, const std::string& bytes, std::uint64_t deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFd(fd, POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Reads frames until the reply to `seq` arrives; false on timeout, close or garbage.
bool ReadReply(int fd, std::uint32_t seq, std::uint64_t deadline, std::int64_t* result) {
  std::string buf;
  for (;;) {
    while (buf.size() >= 4) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(buf.data());
      const std::uint32_t len = FrameBodyLength(p);
      if (!FrameBodyLengthValid(len)) return false;
      if (buf.size() < 4 + static_cast<std::size_t>(len)) break;
      TFrame f;
      if (!DecodeFrameBody(p + 4, len, f)) return false;
      buf.erase(0, 4 + static_cast<std::size_t>(len));
      if (f.kind == TFrameKind::fkReply && f.seq == seq) {
        if (result) *result = f.result;
        return true;
      }
    }
    if (!TSendWait::Wait(fd, deadline, nullptr)) return false;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    buf.append(chunk, static_cast<std::size_t>(n));
  }
}

bool Transmit(THWnd hwnd, const TWinMessage& message, bool wait, std::uint32_t timeoutMs,
              std::int64_t* result) {
  if (message.data.size() > kMaxCopyData) {
    Log("WM_COPYDATA zu groß (" + std::to_string(message.data.size()) + " Bytes), nicht gesendet");
    return false;
  }
  const std::uint64_t deadline = NowMs() + timeoutMs;
  auto c = OutConn(hwnd);
  // Another thread's exchange with this window counts against our timeout too.
  // This thread's own exchange is still waiting when a message it serves
  // meanwhile sends to the same window: that one goes on a connection of its own.
  {
    std::unique_lock wait(c->mutex);
    if (c->busy && c->holder == std::this_thread::get_id()) {
      wait.unlock();
      c = std::make_shared<TOutConn>();
      wait = std::unique_lock(c->mutex);
    }
    if (!c->freed.wait_for(wait, std::chrono::milliseconds(timeoutMs), [&] { return !c->busy; })) return false;
    c->busy = true;
    c->holder = std::this_thread::get_id();
  }
  struct TTurn {
    TOutConn& conn;
    ~TTurn() {
      {
        std::lock_guard guard(conn.mutex);
        conn.busy = false;
        conn.holder = {};
      }
      conn.freed.notify_one();
    }
  } turn{*c};
  // A cached connection may have been closed by a window that went away;
  // one fresh attempt follows a failed write on an old connection.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool reused = c->fd >= 0;
    if (!Connect(hwnd, *c, deadline)) {
      ForgetOutConn(hwnd, c);
      return false;
    }
    TFrame f;
    f.kind = wait ? TFrameKind::fkSend : TFrameKind::fkPost;
    f.seq = ++c->seq;
    f.message = message;
    if (!WriteAll(c->fd, EncodeFrame(f), deadline)) {
      const bool retry = reused && NowMs() < deadline && errno == EPIPE;
      ::close(c->fd);
      c->fd = -1;
      if (retry) continue;
      ForgetOutConn(hwnd, c);
      return false;
    }
    if (!wait) return true;
    if (!ReadReply(c->fd, f.seq, deadline, result)) {
      // A late reply would be out of step: start over with a fresh connection.
      ForgetOutConn(hwnd, c);
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace

void SetWinMsgLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(gLogMutex);
  gLogSink = std::move(sink);
}

std::string WinMsgFolder() {
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir && *runtimeDir) {
    struct stat st {};
    if (::stat(runtimeDir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
      const std::string path = std::string(runtimeDir) + "/melvox";
      if (EnsurePrivateFolder(path)) return path;
    }
  }
  const std::string path = "/tmp/melvox-" + std::to_string(::getuid());
  if (!EnsurePrivateFolder(path))
    throw std::runtime_error("Kein privater Ordner für Fensternachrichten: " + path);
  return path;
}

// ---------------------------------------------------------------- receiving

struct TWinMsgWindow::TConn {
  std::uint64_t id = 0;
  int fd = -1;
  std::unique_ptr<TFdWatch> watch;
  std::string in;       // bytes received; frames before `head` are handled
  std::size_t head = 0;
  std::deque<TFrame> deferred;  // posts that arrived while this thread waited for a reply
};

TWinMsgWindow::TWinMsgWindow(TRuntime& runtime, std::string className, std::string caption)
    : runtime_(runtime), className_(std::move(className)), caption_(std::move(caption)),
      alive_(std::make_shared<bool>(true)), inbox_(ThisThreadInbox()) {
  const std::string folder = WinMsgFolder();
  EnumWindows();  // clears the files of dead processes
  handle_ = MakeHandle(::getpid(), gNextIndex++);
  socketPath_ = folder + "/" + BaseName(handle_) + ".sock";
  infoPath_ = folder + "/" + BaseName(handle_) + ".info";
  sockaddr_un addr;
  if (!FillAddress(socketPath_, addr))
    throw std::runtime_error("Pfad des Fensters zu lang: " + socketPath_);
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) throw std::runtime_error("Fenster kann nicht erstellt werden (socket)");
  ::unlink(socketPath_.c_str());  // left by an earlier process with our pid
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 64) != 0) {
    const std::string err = std::strerror(errno);
    ::close(listenFd_);
    throw std::runtime_error("Fenster kann nicht erstellt werden: " + err);
  }
  try {
    WriteInfo();
  } catch (...) {
    ::close(listenFd_);
    ::unlink(socketPath_.c_str());
    throw;
  }
  listenWatch_ = runtime_.WatchReadable(listenFd_, [this] { Accept(); });
  std::lock_guard lock(gLocalMutex);
  gLocal[handle_] = this;
}

TWinMsgWindow::~TWinMsgWindow() {
  {
    std::lock_guard lock(gLocalMutex);
    gLocal.erase(handle_);
  }
  *alive_ = false;
  listenWatch_.reset();
  for (auto& c : conns_) {
    c->watch.reset();
    ::close(c->fd);
  }
  ::close(listenFd_);
  ::unlink(socketPath_.c_str());
  ::unlink(infoPath_.c_str());
}

void TWinMsgWindow::WriteInfo() {
  // class and caption, each followed by a zero byte; replaced atomically
  const std::string tmp = infoPath_ + ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << className_ << '\0' << caption_ << '\0';
    if (!out.flush()) throw std::runtime_error("Fenster kann nicht eingetragen werden: " + infoPath_);
  }
  if (::rename(tmp.c_str(), infoPath_.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw std::runtime_error("Fenster kann nicht eingetragen werden: " + infoPath_);
  }
}

void TWinMsgWindow::SetCaption(const std::string& caption) {
  caption_ = caption;
  WriteInfo();
}

std::size_t TWinMsgWindow::ConnectionCount() const { return conns_.size(); }

void TWinMsgWindow::Accept() {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  if (!PeerIsSameUser(fd)) {
    Log("Verbindung eines anderen Benutzers abgelehnt");
    ::close(fd);
    return;
  }
  if (conns_.size() >= kMaxConnections) {
    Log("Zu viele Verbindungen; neue Verbindung abgelehnt");
    ::close(fd);
    return;
  }
  auto c = std::make_unique<TConn>();
  c->id = nextConnId_++;
  c->fd = fd;
  const std::uint64_t id = c->id;
  c->watch = runtime_.WatchReadable(fd, [this, id] { ReadFrom(id, false); });
  conns_.push_back(std::move(c));
}

TWinMsgWindow::TConn* TWinMsgWindow::FindConn(std::uint64_t conn) const {
  auto it = std::find_if(conns_.begin(), conns_.end(), [conn](const auto& c) { return c->id == conn; });
  return it == conns_.end() ? nullptr : it->get();
}

void TWinMsgWindow::DropConn(std::uint64_t conn) {
  auto it = std::find_if(conns_.begin(), conns_.end(), [conn](const auto& c) { return c->id == conn; });
  if (it == conns_.end()) return;
  (*it)->watch.reset();
  ::close((*it)->fd);
  conns_.erase(it);
}

std::int64_t TWinMsgWindow::Dispatch(const TWinMessage& m) {
  return OnMessage ? OnMessage(m) : 0;
}

void TWinMsgWindow::ReadFrom(std::uint64_t conn, bool sentOnly) {
  TConn* c = FindConn(conn);
  if (c == nullptr) return;
  // One read per call: a flooding peer cannot starve the others, the watch
  // calls again while data is waiting.
  char chunk[kReadChunk];
  const ssize_t n = ::recv(c->fd, chunk, sizeof chunk, MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    if (c->in.size() > c->head)
      Log("Unvollständige Nachricht verworfen (" + std::to_string(c->in.size() - c->head) + " Bytes)");
    // Posts that arrived complete are still delivered.
    if (!c->deferred.empty()) {
      const std::shared_ptr<bool> alive = alive_;
      ProcessFrames(conn, false);
      if (!*alive) return;
    }
    DropConn(conn);
    return;
  }
  if (n > 0) {
    c->in.erase(0, c->head);
    c->head = 0;
    c->in.append(chunk, static_cast<std::size_t>(n));
  }
  ProcessFrames(conn, sentOnly);
}

// Frames are taken off the buffer before they are dispatched, so a window
// procedure that sends (and so serves this connection again while it waits)
// finds the buffer consistent.
void TWinMsgWindow::ProcessFrames(std::uint64_t conn, bool sentOnly) {
  const std::shared_ptr<bool> alive = alive_;
  for (;;) {
    TConn* c = FindConn(conn);
    if (c == nullptr) return;
    TFrame f;
    if (!sentOnly && !c->deferred.empty()) {
      f = std::move(c->deferred.front());
      c->deferred.pop_front();
    } else {
      const std::size_t avail = c->in.size() - c->head;
      if (avail < 4) return;
      const auto* p = reinterpret_cast<const std::uint8_t*>(c->in.data() + c->head);
      const std::uint32_t len = FrameBodyLength(p);
      if (!FrameBodyLengthValid(len)) {
        // The stream cannot be resynchronised after a bad length.
        Log("Nachricht mit ungültiger Länge " + std::to_string(len) + " verworfen; Verbindung getrennt");
        DropConn(conn);
        return;
      }
      if (avail < 4 + static_cast<std::size_t>(len)) return;
      const bool ok = DecodeFrameBody(p + 4, len, f);
      c->head += 4 + static_cast<std::size_t>(len);
      if (c->head == c->in.size()) {
        c->in.clear();
        c->head = 0;
      }
      if (!ok || f.kind == TFrameKind::fkReply) {
        Log("Fehlerhafte Nachricht verworfen");
        continue;
      }
      if (sentOnly && f.kind == TFrameKind::fkPost) {
        c->deferred.push_back(std::move(f));
        ScheduleDrain();
        continue;
      }
    }
    const std::int64_t result = Dispatch(f.message);
    if (!*alive) return;  // the window procedure destroyed this window
    if (f.kind != TFrameKind::fkSend) continue;
    // The connection may have been dropped by a nested call; look it up again.
    c = FindConn(conn);
    if (c == nullptr) return;
    TFrame reply;
    reply.kind = TFrameKind::fkReply;
    reply.seq = f.seq;
    reply.result = result;
    const std::string bytes = EncodeFrame(reply);
    const ssize_t w = ::send(c->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w != static_cast<ssize_t>(bytes.size())) {
      // The peer does not read its replies; it must not hold this window up.
      Log("Antwort nicht zustellbar; Verbindung getrennt");
      DropConn(conn);
      return;
    }
  }
}

// Posts kept back during a wait are delivered by the loop, before anything
// that arrives on their connection later.
void TWinMsgWindow::ScheduleDrain() {
  if (drainScheduled_) return;
  drainScheduled_ = true;
  runtime_.Post([this, alive = alive_] {
    if (!*alive) return;
    drainScheduled_ = false;
    std::vector<std::uint64_t> ids;
    for (const auto& c : conns_)
      if (!c->deferred.empty()) ids.push_back(c->id);
    for (std::uint64_t id : ids) {
      if (!*alive) return;
      ProcessFrames(id, false);
    }
  });
}

bool TSendWait::CrossThread(THWnd hwnd, const TWinMessage& message, std::uint32_t timeoutMs,
                            std::int64_t* result) {
  struct TCall {
    std::mutex mutex;
    bool done = false;
    std::optional<std::int64_t> result;
    std::shared_ptr<TThreadInbox> waiter = ThisThreadInbox();
  };
  const std::uint64_t deadline = NowMs() + timeoutMs;
  auto call = std::make_shared<TCall>();
  std::shared_ptr<TThreadInbox> target;
  TRuntime* runtime = nullptr;
  {
    std::lock_guard lock(gLocalMutex);
    auto it = gLocal.find(hwnd);
    if (it == gLocal.end()) return false;
    target = it->second->inbox_;
    runtime = &it->second->Runtime();
  }
  target->Push([hwnd, message, call] {
    std::optional<std::int64_t> r;
    TWinMsgWindow* w = nullptr;
    {
      std::lock_guard lock(gLocalMutex);
      auto it = gLocal.find(hwnd);
      if (it != gLocal.end()) w = it->second;
    }
    if (w != nullptr) r = w->OnMessage ? w->OnMessage(message) : 0;
    {
      std::lock_guard lock(call->mutex);
      call->result = r;
      call->done = true;
    }
    call->waiter->Wake();
  });
  runtime->Post([target] { target->RunAll(); });
  const bool answered = Wait(-1, deadline, [&] {
    std::lock_guard lock(call->mutex);
    return call->done;
  });
  std::lock_guard lock(call->mutex);
  if (!answered || !call->result) return false;
  if (result) *result = *call->result;
  return true;
}

bool TSendWait::Wait(int fd, std::uint64_t deadline, const std::function<bool()>& done) {
  const std::shared_ptr<TThreadInbox> inbox = ThisThreadInbox();
  const std::thread::id self = std::this_thread::get_id();
  const int pid = ::getpid();
  struct TSource {
    THWnd window;  // 0: the reply descriptor or the inbox
    int fd;
  };
  std::vector<pollfd> fds;
  std::vector<TSource> sources;
  for (;;) {
    if (done && done()) return true;
    const std::uint64_t now = NowMs();
    if (now >= deadline) return false;
    fds.clear();
    sources.clear();
    if (fd >= 0) {
      fds.push_back({fd, POLLIN, 0});
      sources.push_back({0, fd});
    }
    fds.push_back({inbox->eventFd, POLLIN, 0});
    sources.push_back({0, inbox->eventFd});
    {
      // This thread's windows: their descriptors change only on this thread.
      std::lock_guard lock(gLocalMutex);
      for (const auto& [h, w] : gLocal) {
        if (HandlePid(h) != pid || w->OwnerThread() != self) continue;
        fds.push_back({w->listenFd_, POLLIN, 0});
        sources.push_back({h, w->listenFd_});
        for (const auto& c : w->conns_) {
          fds.push_back({c->fd, POLLIN, 0});
          sources.push_back({h, c->fd});
        }
      }
    }
    const int r = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<std::uint64_t>(deadline - now, 60000)));
    if (r < 0 && errno != EINTR) return false;
    if (r <= 0) continue;
    if (fd >= 0 && fds[0].revents != 0) return true;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0 || (fd >= 0 && i == 0)) continue;
      const TSource& s = sources[i];
      if (s.window == 0) {
        inbox->ClearWake();
        inbox->RunAll();
        continue;
      }
      // Looked up again: a message served before may have destroyed the window.
      TWinMsgWindow* w = nullptr;
      {
        std::lock_guard lock(gLocalMutex);
        auto it = gLocal.find(s.window);
        if (it != gLocal.end()) w = it->second;
      }
      if (w == nullptr) continue;
      if (s.fd == w->listenFd_) {
        w->Accept();
        continue;
      }
      auto it = std::find_if(w->conns_.begin(), w->conns_.end(), [&](const auto& c) { return c->fd == s.fd; });
      if (it != w->conns_.end()) w->ReadFrom((*it)->id, true);
    }
  }
}

// ---------------------------------------------------------------- finding

std::vector<TWindowInfo> EnumWindows() {
  std::vector<TWindowInfo> result;
  const std::string folder = WinMsgFolder();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return result;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    int pid = 0;
    unsigned index = 0;
    char ext[16] = {};
    if (std::sscanf(name.c_str(), "%d-%u.%15s", &pid, &index, ext) != 3) continue;
    const std::string e = ext;
    if (e != "info" && e != "sock" && e != "info.new") continue;
    const THWnd h = MakeHandle(pid, index);
    if (!ProcessAlive(pid)) {
      ::unlink((folder + "/" + name).c_str());
      continue;
    }
    if (e != "info") continue;
    std::ifstream in(folder + "/" + name, std::ios::binary);
    TWindowInfo info;
    info.handle = h;
    info.pid = pid;
    if (!std::getline(in, info.className, '\0') || !std::getline(in, info.caption, '\0')) continue;
    struct stat st {};
    if (::stat((folder + "/" + BaseName(h) + ".sock").c_str(), &st) != 0) continue;
    result.push_back(std::move(info));
  }
  return result;
}

THWnd FindWindow(const std::string& className, const std::optional<std::string>& caption) {
  for (const TWindowInfo& w : EnumWindows())
    if (w.className == className && (!caption || w.caption == *caption)) return w.handle;
  return 0;
}

bool IsWindow(THWnd hwnd) {
  if (hwnd <= 0 || !ProcessAlive(HandlePid(hwnd))) return false;
  struct stat st {};
  return ::stat((WinMsgFolder() + "/" + BaseName(hwnd) + ".sock").c_str(), &st) == 0;
}

int WindowProcessId(THWnd hwnd) { return IsWindow(hwnd) ? HandlePid(hwnd) : 0; }

// ---------------------------------------------------------------- sending

namespace {

// A window of this process, or null.
TWinMsgWindow* LocalWindow(THWnd hwnd) {
  // A forked child inherits the table but not the windows.
  if (HandlePid(hwnd) != ::getpid()) return nullptr;
  std::lock_guard lock(gLocalMutex);
  auto it = gLocal.find(hwnd);
  return it == gLocal.end() ? nullptr : it->second;
}

}  // namespace

bool SendMessageTimeout(THWnd hwnd, const TWinMessage& message, std::uint32_t timeoutMs,
                        std::int64_t* result) {
  if (TWinMsgWindow* w = LocalWindow(hwnd)) {
    if (std::this_thread::get_id() == w->OwnerThread()) {
      const std::int64_t r = w->OnMessage ? w->OnMessage(message) : 0;
      if (result) *result = r;
      return true;
    }
    // From another thread of this process: the window procedure still runs on
    // the window's runtime thread.
    return TSendWait::CrossThread(hwnd, message, timeoutMs, result);
  }
  return Transmit(hwnd, message, true, timeoutMs, result);
}

std::int64_t SendMessage(THWnd hwnd, std::uint32_t msg, std::int64_t wParam, std::int64_t lParam) {
  TWinMessage m;
  m.msg = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  std::int64_t result = 0;
  return SendMessageTimeout(hwnd, m, kDefaultSendTimeoutMs, &result) ? result : 0;
}

bool PostMessage(THWnd hwnd, const TWinMessage& message, std::uint32_t timeoutMs) {
  if (message.data.size() > kMaxCopyData) return Transmit(hwnd, message, false, timeoutMs, nullptr);
  // Local windows get the message through the loop like any other post; the
  // handle is looked up again there in case the window was destroyed meanwhile.
  std::unique_lock lock(gLocalMutex);
  auto it = gLocal.find(hwnd);
  if (it != gLocal.end() && HandlePid(hwnd) == ::getpid()) {
    TRuntime& rt = it->second->Runtime();
    lock.unlock();
    rt.Post([hwnd, message] {
      if (TWinMsgWindow* w = LocalWindow(hwnd))
        if (w->OnMessage) w->OnMessage(message);
    });
    return true;
  }
  lock.unlock();
  return Transmit(hwnd, message, false, timeoutMs, nullptr);
}

bool PostMessage(THWnd hwnd, std::uint32_t msg, std::int64_t wParam, std::int64_t lParam) {
  TWinMessage m;
  m.msg = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  return PostMessage(hwnd, m);
}

bool SendCopyData(THWnd hwnd, THWnd from, std::uint64_t dwData, const std::string& text,
                  std::int64_t* result, std::uint32_t timeoutMs) {
  TWinMessage m;
  m.msg = WM_COPYDATA;
  m.wParam = from;
  m.dwData = dwData;
  m.data = text;
  m.data.push_back('\0');
  return SendMessageTimeout(hwnd, m, timeoutMs, result);
}
