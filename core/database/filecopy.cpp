#include "core/database/filecopy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/database/filemove.h"
#include "platform/filesync.h"
#include "toolsapi/paths.h"

namespace {

class TReadFd {
public:
  explicit TReadFd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~TReadFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TReadFd(const TReadFd&) = delete;
  TReadFd& operator=(const TReadFd&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

// Gives `from` the name `to` unless `to` exists (errno EEXIST then).
bool PlaceNoReplace(const std::string& from, const std::string& to) {
  if (!WriteCallAllowed(TWriteCall::Rename)) return false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // Without RENAME_NOREPLACE: link() refuses an existing name as well.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  return false;
}

}  // namespace

TCopyResult CopyFileNoReplace(const std::string& source, const std::string& target,
                              const std::function<bool()>& afterBlock) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) return TCopyResult::crTargetExists;
  TReadFd in(source);
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return TCopyResult::crFailed;
  TFileBeside out(target);
  if (out.Fd() < 0) return TCopyResult::crFailed;
  std::vector<std::uint8_t> buffer(kCopyBlockSize);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return TCopyResult::crFailed;
    }
    if (n == 0) break;
    if (!WriteFully(out.Fd(), buffer.data(), static_cast<std::size_t>(n))) return TCopyResult::crFailed;
    if (afterBlock && !afterBlock()) return TCopyResult::crCancelled;
  }
  ::fchmod(out.Fd(), (st.st_mode & 0777) | S_IRUSR | S_IWUSR);
  if (!out.Sync() || !out.Close()) return TCopyResult::crFailed;
  if (!PlaceNoReplace(out.Path(), target)) return errno == EEXIST ? TCopyResult::crTargetExists : TCopyResult::crFailed;
  SyncFolder(FolderOfPath(target));
  return TCopyResult::crCopied;
}

TCopyResult CopyFileToFreeName(const std::string& source, const std::string& target, std::string& written,
                               const std::function<bool()>& afterBlock) {
  written.clear();
  // Another program may take a free name between the test and the copy: try the next one then.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string name = FreeFileName(target);
    if (name.empty()) return TCopyResult::crFailed;
    const TCopyResult r = CopyFileNoReplace(source, name, afterBlock);
    if (r != TCopyResult::crTargetExists) {
      if (r == TCopyResult::crCopied) written = name;
      return r;
    }
  }
  return TCopyResult::crFailed;
}
