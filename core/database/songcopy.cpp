/*
 * Copies a file through a TFileBeside opened for the target, one kCopyBlockSize block at a time.
 * It asks `progress` after each block and calls Commit only after the whole source has been read
 * and the permission bits set. TReadFd closes the source descriptor on every return path, and
 * every failure and every cancel returns before Commit.
 */
#include "core/database/songcopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/filesync.h"

namespace {

class TReadFd {
public:
  explicit TReadFd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~TReadFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TReadFd(const TReadFd&) = delete;
  TReadFd& operator=(const TReadFd&) = delete;
  int Fd() const { return fd_; }

private:
  int fd_;
};

// Reads errno, so it must be called straight after the failing call, before anything else can
// change errno.
TCopyResult Failed(std::string* error) {
  if (error != nullptr) *error = std::strerror(errno);
  return TCopyResult::crFailed;
}

}  // namespace

TCopyResult CopyFileBeside(const std::string& source, const std::string& target,
                           const std::function<bool(std::uint64_t, std::uint64_t)>& progress, std::string* error) {
  TReadFd in(source);
  struct stat st {};
  if (in.Fd() < 0 || ::fstat(in.Fd(), &st) != 0) return Failed(error);
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return Failed(error);
  }
  TFileBeside out(target);
  if (out.Fd() < 0) return Failed(error);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::vector<std::uint8_t> block(kCopyBlockSize);
  std::uint64_t done = 0;
  for (;;) {
    const ssize_t got = ::read(in.Fd(), block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failed(error);
    }
    if (got == 0) break;
    if (!WriteFully(out.Fd(), block.data(), static_cast<std::size_t>(got))) return Failed(error);
    done += static_cast<std::uint64_t>(got);
    // The new file goes with `out` when the copy is cancelled.
    if (progress && progress(done, size)) return TCopyResult::crCancelled;
  }
  // The mask keeps only the read, write and execute bits; setuid, setgid and sticky bits are not
  // copied.
  if (!ChangeMode(out.Fd(), st.st_mode & 0777)) return Failed(error);
  if (!out.Commit()) return Failed(error);
  return TCopyResult::crCopied;
}
