/*
 * Gives each process one flock per lock file and lets several TFileLock objects in that process
 * share it. A process-wide table, keyed by the lock file's device and inode and guarded by a
 * mutex, owns the locked descriptor and counts the objects that hold it. TryLock either adds to
 * that count or takes a new flock and writes the holder record. Unlock lowers the count and closes
 * the descriptor at zero. Lock polls TryLock, and HolderName parses the record that TryLock wrote.
 */
#include "platform/filelock.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/filesync.h"

namespace {

// The holds of this process, one per lock file (device, inode).
struct THold {
  // The locked descriptor, owned by the table; Unlock closes it once the count reaches 0.
  int fd = -1;
  // Number of TFileLock objects in this process that share the hold.
  int count = 0;
  pid_t pid = 0;  // the process that took it; a forked child does not inherit it
};

struct THoldTable {
  std::mutex mutex;
  std::map<std::pair<std::uint64_t, std::uint64_t>, THold> holds;
};

THoldTable& Holds() {
  static THoldTable table;
  return table;
}

// Reads at most 63 bytes and strips the trailing newline; empty when the file cannot be opened or
// read.
std::string OwnShortName() {
  char name[64] = {};
  const int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t n = ::read(fd, name, sizeof name - 1);
  ::close(fd);
  std::string s(name, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\0')) s.pop_back();
  return s;
}

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;
  // Signal 0 only probes for the process. EPERM means it exists under another user, so it counts
  // as alive.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

constexpr int kLockAttempts = 3;
constexpr auto kPollInterval = std::chrono::milliseconds(50);

}  // namespace

TFileLock::TFileLock(std::string lockFileName, std::string holderName)
    : fileName_(std::move(lockFileName)), holderName_(std::move(holderName)) {
  if (holderName_.empty()) holderName_ = OwnShortName();
}

TFileLock::~TFileLock() { Unlock(); }

bool TFileLock::TryLock() {
  // A second call on a held object changes nothing, not even the shared count.
  if (held_) return true;
  error_.clear();
  // Each attempt opens the file anew, because a file replaced between open and flock has to be
  // locked under its new inode.
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    int fd = ::open(fileName_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      error_ = std::strerror(errno);
      return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      error_ = std::strerror(errno);
      ::close(fd);
      return false;
    }
    const auto key = std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
    auto& table = Holds();
    // The table stays locked through the non-blocking flock, so two threads cannot both take a new
    // hold on the same file.
    std::lock_guard guard(table.mutex);
    if (auto it = table.holds.find(key); it != table.holds.end()) {
      // Another object of this process holds it, so this one is counted in. The fresh descriptor
      // is dropped because flock would refuse it as a separate open file.
      if (it->second.pid == ::getpid()) {
        ++it->second.count;
        ::close(fd);
        device_ = key.first;
        inode_ = key.second;
        held_ = true;
        return true;
      }
      // Inherited across fork: the parent's hold, not ours.
      ::close(it->second.fd);
      table.holds.erase(it);
    }
    int rc;
    do {
      // EWOULDBLOCK means another holder and leaves error_ empty, which tells Lock to keep
      // waiting.
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      if (errno != EWOULDBLOCK) error_ = std::strerror(errno);
      ::close(fd);
      return false;
    }
    // A lock file removed and made anew while we waited is another file: lock that one.
    struct stat now {};
    if (::stat(fileName_.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    // For example "editor\n4711\n": the name line, then the process id line, as HolderName parses
    // them.
    const std::string who = holderName_ + "\n" + std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || !PWriteFully(fd, 0, std::span(reinterpret_cast<const std::uint8_t*>(who.data()), who.size()))) {
      // The hold stands without the name; others then see an unknown holder.
    }
    table.holds[key] = THold{fd, 1, ::getpid()};
    device_ = key.first;
    inode_ = key.second;
    held_ = true;
    return true;
  }
  // Reached only when every attempt found the file replaced; the non-empty error stops Lock from
  // polling.
  error_ = "Die Sperrdatei wird laufend ersetzt";
  return false;
}

bool TFileLock::Lock(std::int64_t waitMs) {
  // Negative waitMs gives no deadline. With waitMs 120, tries come at about 0, 50, 100 and 150 ms,
  // and then false is returned.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
  for (;;) {
    if (TryLock()) return true;
    if (!error_.empty()) return false;
    if (waitMs >= 0 && std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void TFileLock::Unlock() {
  if (!held_) return;
  // Cleared first, so the object counts as released even when the table has no entry for it.
  held_ = false;
  auto& table = Holds();
  std::lock_guard guard(table.mutex);
  const auto it = table.holds.find(std::make_pair(device_, inode_));
  if (it == table.holds.end() || it->second.pid != ::getpid()) return;
  if (--it->second.count > 0) return;
  // The name goes first, so that nobody is named as holder after the release.
  if (::ftruncate(it->second.fd, 0) != 0) {
  }
  ::close(it->second.fd);
  table.holds.erase(it);
}

std::string TFileLock::HolderName() const {
  // Reads without taking the lock, so a record that is being rewritten may read as empty.
  const int fd = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  char buffer[256];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  if (n <= 0) return {};
  const std::string text(buffer, static_cast<std::size_t>(n));
  const auto first = text.find('\n');
  if (first == std::string::npos || first == 0) return {};
  const auto second = text.find('\n', first + 1);
  if (second == std::string::npos) return {};
  long pid = 0;
  for (std::size_t i = first + 1; i < second; ++i) {
    // A non-digit ends the parse with an empty result; the bound stops the number from growing
    // further.
    if (text[i] < '0' || text[i] > '9' || pid > 4194304) return {};
    pid = pid * 10 + (text[i] - '0');
  }
  // "editor\n4711\n" gives "editor" while process 4711 lives. An empty first line, a missing
  // newline or a dead process gives empty.
  return ProcessAlive(pid) ? text.substr(0, first) : std::string();
}
