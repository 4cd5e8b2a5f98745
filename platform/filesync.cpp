/*
 * Wraps the system calls that change or flush files. Each change first asks a process-wide
 * write-call hook, and each flush is reported to a process-wide observer. The replace-by-rename
 * steps are built on these wrappers. TFileBeside creates a uniquely named temp beside a target,
 * and Sync, Close and Rename (or RenameNoReplace) must run in that order. Its destructor removes
 * the temp unless a rename or Release committed it. RemoveDeadTempFiles finds temps left by dead
 * processes through the process id in their names.
 */
#include "platform/filesync.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

// Built on first use; SetWriteCallHook replaces it by assignment.
TWriteCallHook& Hook() {
  static TWriteCallHook hook;
  return hook;
}

TFileCallObserver& Observer() {
  static TFileCallObserver observer;
  return observer;
}

}  // namespace

void SetFileCallObserver(TFileCallObserver observer) { Observer() = std::move(observer); }

void NoteFileCall(TFileCall call) {
  // With no observer installed this does nothing.
  if (Observer()) Observer()(call);
}

bool SyncFileData(int fd) {
  NoteFileCall(TFileCall::SyncFile);
  // fdatasync flushes the data and only the metadata needed to read it back, unlike the full fsync
  // of TFileBeside::Sync.
  return ::fdatasync(fd) == 0;
}

bool SyncFileSystem(int fd) {
  NoteFileCall(TFileCall::SyncFileSystem);
  return ::syncfs(fd) == 0;
}

void SetWriteCallHook(TWriteCallHook hook) { Hook() = std::move(hook); }

bool WriteCallAllowed(TWriteCall call) {
  if (!Hook() || Hook()(call)) return true;
  // ENOSPC makes a refusal look like a full disk to callers.
  errno = ENOSPC;
  return false;
}

bool TruncateFile(int fd, std::uint64_t size) {
  return WriteCallAllowed(TWriteCall::Truncate) && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return WriteCallAllowed(TWriteCall::Rename) && ::rename(from.c_str(), to.c_str()) == 0;
}

bool RenameFileNoReplace(const std::string& from, const std::string& to) {
  if (!WriteCallAllowed(TWriteCall::Rename)) return false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS means the flag is unsupported here. Any other error, EEXIST included, is
  // final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // link refuses an existing name with EEXIST. The old name is then dropped, and a failed unlink
  // is not reported.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) return false;
  struct stat st {};
  // Without hard links the existence test and the plain rename are two separate steps.
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) {
  return WriteCallAllowed(TWriteCall::Remove) && ::unlink(path.c_str()) == 0;
}

bool ChangeMode(int fd, mode_t mode) { return WriteCallAllowed(TWriteCall::Mode) && ::fchmod(fd, mode) == 0; }

bool WriteFully(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The hook is asked before every write call, so a test that counts calls also sees the retries
    // after short writes.
    if (!WriteCallAllowed(TWriteCall::Write)) return false;
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written counts as failure, so the loop cannot spin.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteFully(int fd, const void* data, std::size_t size) {
  return WriteFully(fd, std::span(static_cast<const std::uint8_t*>(data), size));
}

bool PWriteFully(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (!WriteCallAllowed(TWriteCall::Write)) return false;
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t PReadFully(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file returns the count so far, which is less than requested.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::string FolderOfPath(const std::string& path) {
  const auto slash = path.rfind('/');
  // "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SyncFolder(const std::string& folder) {
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  // Reported only when the folder opened; the fsync result is not checked.
  NoteFileCall(TFileCall::SyncFolder);
  ::fsync(dir);
  ::close(dir);
}

bool KeepModeAndOwner(int fd, const struct stat& old) {
  // Only a privileged process may give a file away; the group at least is kept
  // where the user belongs to it.
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  // 07777 keeps the permission, set-id and sticky bits and drops the file type bits.
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

int RemoveDeadTempFiles(const std::string& target) {
  const auto slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string prefix = "." + base + ".melvox-";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    // "<pid>-XXXXXX": six characters of mkstemp after the dash.
    const std::string rest = name.substr(prefix.size());
    const auto dash = rest.find('-');
    // rest must be "<pid>-" plus six characters. For "4711-aB3xY9" the dash is at 4 and the size
    // is 11 = 4 + 7. At most nine digits are accepted.
    if (dash == 0 || dash == std::string::npos || rest.size() != dash + 7 || dash > 9) continue;
    long pid = 0;
    bool digits = true;
    for (std::size_t i = 0; i < dash; ++i) {
      if (rest[i] < '0' || rest[i] > '9') digits = false;
      else pid = pid * 10 + (rest[i] - '0');
    }
    if (!digits || pid <= 0 || pid == self) continue;
    // While the process exists, kill succeeds or fails with something other than ESRCH (such as
    // EPERM), so its file stays.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = (folder == "/" ? std::string() : folder) + "/" + name;
    struct stat st {};
    // Only regular files are unlinked; a symlink with a matching name stays.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

TFileBeside::TFileBeside(const std::string& target) : target_(target) {
  const auto slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  // Target "dir/data" in process 4711 gives "dir/.data", the mark, then "4711-XXXXXX".
  const std::string pattern = folder + "." + base + ".melvox-" + std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp fills in the six X in place, hence the writable buffer. It opens the file
  // exclusively, read-write, with mode 0600.
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  // path_ is set only on success, so the destructor never unlinks a name it did not create.
  if (fd_ >= 0) path_ = name.data();
}

TFileBeside::~TFileBeside() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  // An uncommitted temp is unlinked whether or not anything was written to it.
  if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
}

bool TFileBeside::Sync() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  NoteFileCall(TFileCall::SyncFile);
  return ::fsync(fd_) == 0;
}

bool TFileBeside::Close() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  // exchange leaves fd_ at -1 even when close fails, so a second Close gets EBADF instead of
  // closing a reused descriptor.
  return ::close(std::exchange(fd_, -1)) == 0;
}

bool TFileBeside::Rename() { return Place(RenameFile); }

bool TFileBeside::RenameNoReplace() { return Place(RenameFileNoReplace); }

bool TFileBeside::Place(bool (*rename)(const std::string&, const std::string&)) {
  // The file must be created, closed and not yet committed, so Sync and Close come first.
  if (fd_ >= 0 || path_.empty() || committed_) {
    errno = EBADF;
    return false;
  }
  if (!rename(path_, target_)) return false;
  // Set only after a successful rename; after a failed one the destructor still removes the temp.
  committed_ = true;
  SyncFolder(FolderOfPath(target_));
  return true;
}

bool TFileBeside::Release() {
  if (fd_ < 0 || path_.empty() || committed_) {
    errno = EBADF;
    return false;
  }
  if (::close(std::exchange(fd_, -1)) != 0) return false;
  // Marked committed so the destructor leaves the file, which the caller now handles by Path.
  committed_ = true;
  return true;
}
