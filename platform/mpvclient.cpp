/*
 * Drives an mpv player process over its JSON IPC Unix socket. PlayerSocketPath picks a per-user
 * socket named after the class. StartPlayer spawns an idle mpv listening there, and Connect
 * attaches only to a peer of the same uid. Command sends one JSON line with a fresh request id,
 * then reads lines until its reply arrives or timeoutMs_ passes. Event lines met along the way go
 * into a bounded queue, which WaitEvent consumes before it reads the socket. Broken records
 * lastError_, sets gone_ and disconnects; buffer_ keeps partial lines between reads.
 */
#include "platform/mpvclient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/jsonreply.h"

extern char** environ;

namespace {

// Beyond this many queued events, the oldest is dropped.
constexpr std::size_t kMaxKeptEvents = 64;

bool IsEvent(const std::map<std::string, std::string>& m, const char* name) {
  auto e = m.find("event");
  // A missing or non-string event value never equals the name.
  return e != m.end() && JsonString(e->second) == name;
}

bool IsLoadError(const std::map<std::string, std::string>& m) {
  // mpv reports a failed load as end-file with reason "error".
  if (!IsEvent(m, "end-file")) return false;
  auto r = m.find("reason");
  return r != m.end() && JsonString(r->second) == "error";
}

long long NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Monotonic time, so a wall-clock change does not move deadlines.
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

std::string PlayerSocketPath(const std::string& className) {
  std::string folder;
  // Only an absolute XDG_RUNTIME_DIR is used; otherwise a per-uid folder in /tmp is.
  if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt != nullptr && *rt == '/') {
    folder = std::string(rt) + "/melvox";
  } else {
    folder = "/tmp/melvox-" + std::to_string(::getuid());
  }
  ::mkdir(folder.c_str(), 0700);
  std::string name = className.empty() ? "player" : className;
  // Slashes would name subfolders: "a/b" becomes "a_b.sock".
  for (char& c : name)
    if (c == '/') c = '_';
  return folder + "/" + name + ".sock";
}

TMpvClient::TMpvClient(std::string socketPath, int timeoutMs)
    : socketPath_(std::move(socketPath)), timeoutMs_(timeoutMs) {}

TMpvClient::~TMpvClient() { Disconnect(); }

bool TMpvClient::Connect() {
  Disconnect();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, hence >=.
  if (socketPath_.size() >= sizeof addr.sun_path) {
    lastError_ = "Socket-Pfad zu lang: " + socketPath_;
    return false;
  }
  std::memcpy(addr.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    lastError_ = std::strerror(errno);
    ::close(fd);
    return false;
  }
  // Only a player of our own user is driven.
  ucred cred{};
  socklen_t len = sizeof cred;
  // SO_PEERCRED gives the uid of the process at the other end.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
    lastError_ = "Der Player gehört einem anderen Benutzer.";
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // A new connection clears an earlier break and any stale partial line.
  gone_ = false;
  buffer_.clear();
  return true;
}

void TMpvClient::Disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

void TMpvClient::Broken(const std::string& why) {
  lastError_ = why;
  gone_ = true;
  Disconnect();
}

TPlayerStartError TMpvClient::StartPlayer(const std::string& program, const std::vector<std::string>& arguments) {
  // --idle keeps mpv running without a file so the socket stays up; caller arguments come after
  // these.
  std::vector<std::string> args{program, "--idle=yes", "--no-video", "--no-terminal",
                                "--input-ipc-server=" + socketPath_};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into args, which must outlive the spawn call.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The player gets the default signal mask and its own process group, so a
  // Ctrl+C meant for us does not end it mid-song.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns the error code instead of setting errno.
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  switch (rc) {
    case 0: pid_ = pid; return TPlayerStartError::psOk;
    case ENOENT:
    case ENOTDIR: return TPlayerStartError::psNotFound;
    case EACCES:
    case EPERM: return TPlayerStartError::psAccessDenied;
    case ENOMEM: return TPlayerStartError::psNoMemory;
    default: return TPlayerStartError::psOther;
  }
}

void TMpvClient::QuitStartedPlayer(int graceMs) {
  if (pid_ <= 0) return;
  if (Connected() || Connect()) {
    const int saved = timeoutMs_;
    // A short timeout for "quit", since the player may exit without answering; the caller's value
    // is restored.
    timeoutMs_ = 500;
    Command({"quit"});
    timeoutMs_ = saved;
  }
  Disconnect();
  const long long deadline = NowMs() + graceMs;
  for (;;) {
    const pid_t r = ::waitpid(pid_, nullptr, WNOHANG);
    // ECHILD means the process was already reaped or is not our child.
    if (r == pid_ || (r < 0 && errno == ECHILD)) break;
    // After the grace period, SIGKILL and a blocking wait reap the process.
    if (NowMs() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = 0;
}

bool TMpvClient::SendAll(const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
    const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte send counts as failure, so the loop cannot spin.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> TMpvClient::ReadLine(long long deadlineMs) {
  for (;;) {
    // Buffered complete lines are returned before reading again; the rest stays for the next call.
    if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    // A partial line longer than kJsonMaxLine ends the connection.
    if (buffer_.size() > kJsonMaxLine) {
      Broken("Zu lange Antwort des Players.");
      return std::nullopt;
    }
    const long long left = deadlineMs - NowMs();
    if (left <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    // A timeout returns nothing but keeps the connection; the caller decides.
    if (r <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    // EAGAIN is retried like an interruption.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero bytes means the player closed its end.
    if (n <= 0) {
      Broken("Der Player wurde beendet.");
      return std::nullopt;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> TMpvClient::Command(const std::vector<std::string>& args) {
  if (fd_ < 0) {
    lastError_ = "Keine Verbindung zum Player.";
    return std::nullopt;
  }
  // Each command gets a new id, so late replies to earlier timed-out commands fail the id check
  // below.
  const long long id = nextRequest_++;
  if (!SendAll(JsonCommandLine(args, id))) {
    Broken("Der Player wurde beendet.");
    return std::nullopt;
  }
  const long long deadline = NowMs() + timeoutMs_;
  for (;;) {
    auto line = ReadLine(deadline);
    if (!line) {
      // An open fd_ means ReadLine timed out; its own breaks have already disconnected with their
      // message.
      if (fd_ >= 0) Broken("Der Player antwortet nicht.");
      return std::nullopt;
    }
    auto members = ParseJsonObject(*line);
    if (!members) continue;  // a malformed line is skipped
    // Events arrive between replies and are kept for WaitEvent.
    if (members->count("event") != 0) {
      if (events_.size() >= kMaxKeptEvents) events_.pop_front();
      events_.push_back(std::move(*members));
      continue;
    }
    auto rid = members->find("request_id");
    if (rid == members->end() || JsonNumber(rid->second) != static_cast<double>(id)) continue;
    std::string error = "success";
    // A missing "error" counts as success; a non-string one becomes "" and fails with an empty
    // lastError_.
    if (auto e = members->find("error"); e != members->end()) error = JsonString(e->second).value_or("");
    if (error != "success") {
      lastError_ = error;
      return std::nullopt;
    }
    auto data = members->find("data");
    // A reply without data yields the JSON text "null".
    return data == members->end() ? std::string("null") : data->second;
  }
}

std::optional<double> TMpvClient::GetNumber(const std::string& property) {
  auto raw = Command({"get_property", property});
  if (!raw) return std::nullopt;
  return JsonNumber(*raw);
}

std::optional<bool> TMpvClient::GetFlag(const std::string& property) {
  auto raw = Command({"get_property", property});
  if (!raw) return std::nullopt;
  return JsonFlag(*raw);
}

bool TMpvClient::Set(const std::string& property, const std::string& value) {
  // Only success matters; any reply data is ignored.
  return Command({"set", property, value}).has_value();
}

std::optional<std::map<std::string, std::string>> TMpvClient::WaitEvent(const std::string& name, int timeoutMs) {
  // Queued events before the match are discarded, not kept.
  while (!events_.empty()) {
    auto m = std::move(events_.front());
    events_.pop_front();
    if (IsEvent(m, name.c_str())) return m;
    // A load error ends the wait whatever event was asked for.
    if (IsLoadError(m)) {
      lastError_ = "Der Player kann die Datei nicht abspielen.";
      return std::nullopt;
    }
  }
  // Without a socket only queued events can answer.
  if (fd_ < 0) return std::nullopt;
  // One deadline covers the whole wait, not each line.
  const long long deadline = NowMs() + timeoutMs;
  for (;;) {
    auto line = ReadLine(deadline);
    if (!line) {
      // Unlike Command, a timeout here keeps the connection; after a break, ReadLine's message
      // stands.
      if (fd_ >= 0) lastError_ = "Der Player antwortet nicht.";
      return std::nullopt;
    }
    auto m = ParseJsonObject(*line);
    if (!m) continue;
    // Events and replies read here are not queued; anything else is dropped.
    if (IsEvent(*m, name.c_str())) return m;
    if (IsLoadError(*m)) {
      lastError_ = "Der Player kann die Datei nicht abspielen.";
      return std::nullopt;
    }
  }
}
