#pragma once
// TMpvClient: remote control of an outside mpv player over its JSON IPC socket
// (mpv --input-ipc-server=PATH). The player is found by its socket; when none
// answers there, StartPlayer launches one that listens on it.
//
// Every request waits for its own answer at most TimeoutMs; events and answers
// to other requests on the way are skipped. A broken connection (the player
// has ended) makes Gone() true and every later request fail until the next
// Connect. Not thread-safe: one thread drives a client.

#include <sys/types.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Why a player could not be started (the errno of the program start).
enum class TPlayerStartError { psOk, psNotFound, psAccessDenied, psNoMemory, psOther };

// The socket of the player known by `className`: $XDG_RUNTIME_DIR/melvox/<name>.sock,
// or /tmp/melvox-<uid>/<name>.sock without a runtime folder. The folder is
// created with mode 0700. '/' in the name becomes '_'.
std::string PlayerSocketPath(const std::string& className);

class TMpvClient {
public:
  explicit TMpvClient(std::string socketPath, int timeoutMs = 3000);
  ~TMpvClient();
  TMpvClient(const TMpvClient&) = delete;
  TMpvClient& operator=(const TMpvClient&) = delete;

  const std::string& SocketPath() const { return socketPath_; }
  int TimeoutMs() const { return timeoutMs_; }
  void SetTimeoutMs(int ms) { timeoutMs_ = ms; }

  // Connects to a listening player; false when none answers on the socket.
  bool Connect();
  bool Connected() const { return fd_ >= 0; }
  void Disconnect();
  // True once the connection broke (read end, reset, time-out).
  bool Gone() const { return gone_; }

  // Starts `program` with `arguments` plus --idle, --no-video, --no-terminal and
  // the IPC socket; its standard streams go to /dev/null. Does not wait for it.
  TPlayerStartError StartPlayer(const std::string& program, const std::vector<std::string>& arguments);
  // The process started by StartPlayer, or 0.
  pid_t StartedPid() const { return pid_; }
  // Asks a started player to quit and reaps it (killed after `graceMs`).
  void QuitStartedPlayer(int graceMs = 2000);

  // Sends a command; the raw "data" of a successful answer ("null" when it
  // carried none), or nullopt (LastError says why).
  std::optional<std::string> Command(const std::vector<std::string>& args);
  std::optional<double> GetNumber(const std::string& property);
  std::optional<bool> GetFlag(const std::string& property);
  bool Set(const std::string& property, const std::string& value);
  // Waits for the event `name` (its members), or for a failure: the event
  // "end-file" with reason "error", a time-out, a broken connection (nullopt).
  // Events that arrived while waiting for answers count too; ClearEvents
  // forgets them.
  std::optional<std::map<std::string, std::string>> WaitEvent(const std::string& name, int timeoutMs);
  void ClearEvents() { events_.clear(); }
  // mpv's error text of the last failed request, or ours.
  const std::string& LastError() const { return lastError_; }

private:
  bool SendAll(const std::string& data);
  // The next complete line within the deadline (ms of CLOCK_MONOTONIC).
  std::optional<std::string> ReadLine(long long deadlineMs);
  void Broken(const std::string& why);

  std::string socketPath_;
  int timeoutMs_;
  int fd_ = -1;
  bool gone_ = false;
  long long nextRequest_ = 1;
  std::string buffer_;
  std::string lastError_;
  pid_t pid_ = 0;
  // Events seen while waiting for answers, oldest first (bounded).
  std::deque<std::map<std::string, std::string>> events_;
};
