#pragma once
// Window messages between the processes of one user: a "window" is an endpoint
// with a class name and a caption, listening on a Unix domain socket in the
// user's private folder ($XDG_RUNTIME_DIR/melvox, else /tmp/melvox-<uid>; both
// mode 0700). A window handle names the process and its endpoint, so handles
// can travel as wParam/lParam.
//
// Receiving: TWinMsgWindow watches its socket on the runtime, so every message
// reaches OnMessage on the runtime's thread, in the order each sender sent it.
// Only peers of the same user id are accepted. A malformed or oversized frame
// is dropped and reported to the log sink; a peer that stops reading loses its
// connection instead of blocking the receiver.
//
// Sending: SendMessage waits for the result at most `timeoutMs` and reports
// failure (dead, hung or foreign peer) instead of hanging. PostMessage queues
// the message; it waits only while the receiver's queue is full, again at most
// the timeout. Messages from one thread to one window keep their order.
// Sending to a window of one's own process calls its procedure directly (Send
// from the window's thread), or through the window's runtime (Post, and Send
// from other threads).
//
// While a thread waits for the result of a send, the messages sent to its own
// windows are served (accepted, read, answered) as they arrive, as a blocked
// SendMessage does on Windows: two windows that send to each other at the same
// time both get their answers, and a window procedure may send back to the
// window whose message it is handling. Posted messages that arrive meanwhile
// wait for the runtime's loop and keep their order.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime.h"
#include "platform/winmsg/wire.h"

struct TThreadInbox;

using THWnd = std::int64_t;

constexpr std::uint32_t kDefaultSendTimeoutMs = 5000;

// Where problems of the bus (refused peers, dropped frames) are reported.
// The default writes to stderr; an empty function discards them.
void SetWinMsgLogSink(std::function<void(const std::string&)> sink);

// The folder of this user's endpoints, created (mode 0700) when missing.
// Throws std::runtime_error when it cannot be made private.
std::string WinMsgFolder();

class TWinMsgWindow {
public:
  // Registers the endpoint; throws std::runtime_error when that fails.
  TWinMsgWindow(TRuntime& runtime, std::string className, std::string caption);
  ~TWinMsgWindow();
  TWinMsgWindow(const TWinMsgWindow&) = delete;
  TWinMsgWindow& operator=(const TWinMsgWindow&) = delete;

  THWnd Handle() const { return handle_; }
  const std::string& ClassName() const { return className_; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  TRuntime& Runtime() const { return runtime_; }
  // The thread that made the window: its runtime's thread.
  std::thread::id OwnerThread() const { return owner_; }

  // The window procedure; its return value is the sender's result. Without
  // one every message answers 0. It may destroy this window.
  std::function<std::int64_t(const TWinMessage&)> OnMessage;

  // Connections currently open to this window (for tests and diagnosis).
  std::size_t ConnectionCount() const;

private:
  friend class TSendWait;
  struct TConn;
  void Accept();
  // Reads what `conn` has sent and handles its frames; with `sentOnly` (a send
  // of this thread is waiting for its reply) posted frames are kept for later.
  void ReadFrom(std::uint64_t conn, bool sentOnly);
  void ProcessFrames(std::uint64_t conn, bool sentOnly);
  void ScheduleDrain();
  TConn* FindConn(std::uint64_t conn) const;
  void DropConn(std::uint64_t conn);
  std::int64_t Dispatch(const TWinMessage& m);
  void WriteInfo();

  TRuntime& runtime_;
  std::string className_, caption_;
  THWnd handle_ = 0;
  std::string socketPath_, infoPath_;
  int listenFd_ = -1;
  std::unique_ptr<TFdWatch> listenWatch_;
  std::vector<std::unique_ptr<TConn>> conns_;
  std::shared_ptr<bool> alive_;
  std::thread::id owner_ = std::this_thread::get_id();
  // Sends from other threads of this process queue here, so that they are
  // served also while the owner thread waits for a reply of its own.
  std::shared_ptr<TThreadInbox> inbox_;
  std::uint64_t nextConnId_ = 1;
  bool drainScheduled_ = false;
};

struct TWindowInfo {
  THWnd handle = 0;
  std::string className;
  std::string caption;
  int pid = 0;
};

// The live windows of this user; removes the files of windows whose process is gone.
std::vector<TWindowInfo> EnumWindows();
// The first window of this class (and caption, when given); 0 when none.
THWnd FindWindow(const std::string& className, const std::optional<std::string>& caption = std::nullopt);
// True while the window's process is alive and its socket exists.
bool IsWindow(THWnd hwnd);
int WindowProcessId(THWnd hwnd);

// Sends and waits for the result; false when the window is gone, refused, or did
// not answer within `timeoutMs`.
bool SendMessageTimeout(THWnd hwnd, const TWinMessage& message, std::uint32_t timeoutMs,
                        std::int64_t* result);
// The result, 0 on failure.
std::int64_t SendMessage(THWnd hwnd, std::uint32_t msg, std::int64_t wParam, std::int64_t lParam);
bool PostMessage(THWnd hwnd, const TWinMessage& message, std::uint32_t timeoutMs = kDefaultSendTimeoutMs);
bool PostMessage(THWnd hwnd, std::uint32_t msg, std::int64_t wParam, std::int64_t lParam);
// WM_COPYDATA: `text` is sent zero-terminated (cbData = length + 1); wParam names the sender window.
bool SendCopyData(THWnd hwnd, THWnd from, std::uint64_t dwData, const std::string& text,
                  std::int64_t* result, std::uint32_t timeoutMs = kDefaultSendTimeoutMs);
