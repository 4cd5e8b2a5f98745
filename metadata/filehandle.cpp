/*
 * Owns a POSIX descriptor and reads and writes at explicit offsets. KeepEnds can load the first
 * and last bytes of the file once. ReadAt then serves any read lying wholly inside either block
 * from memory, and sends every other read to PReadFully. Every write, truncate, close and move
 * drops those blocks, so memory never holds bytes the file no longer has.
 */
#include "metadata/filehandle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/filesync.h"

TFileHandle::~TFileHandle() { Close(); }

// The moved-from handle gets descriptor -1 and empty blocks, so its destructor closes nothing.
TFileHandle::TFileHandle(TFileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      head_(std::move(other.head_)),
      tail_(std::move(other.tail_)),
      tailAt_(other.tailAt_) {
  other.DropEnds();
}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
  if (this != &other) {
    // The current descriptor is closed first so that it is not leaked.
    Close();
    fd_ = std::exchange(other.fd_, -1);
    head_ = std::move(other.head_);
    tail_ = std::move(other.tail_);
    tailAt_ = other.tailAt_;
    other.DropEnds();
  }
  return *this;
}

void TFileHandle::DropEnds() const {
  head_.clear();
  tail_.clear();
  tailAt_ = 0;
}

bool TFileHandle::KeepEnds(std::uint64_t size, std::size_t head, std::size_t tail) {
  DropEnds();
  // Both blocks are clipped to the file size. For example, a 100-byte file with head 4096 keeps
  // 100 bytes in head_ and no tail.
  std::vector<std::uint8_t> first(static_cast<std::size_t>(std::min<std::uint64_t>(size, head)));
  if (ReadAt(0, first) != static_cast<std::int64_t>(first.size())) return false;
  const std::uint64_t tailAt = size - std::min<std::uint64_t>(size, tail);
  std::vector<std::uint8_t> last;
  // The tail is read only when the head does not already cover the whole file.
  if (size > first.size()) {
    last.resize(static_cast<std::size_t>(size - tailAt));
    if (ReadAt(tailAt, last) != static_cast<std::int64_t>(last.size())) return false;
  }
  // The members change only after both reads succeeded, so a failure leaves no blocks kept.
  head_ = std::move(first);
  tail_ = std::move(last);
  tailAt_ = tailAt;
  return true;
}

bool TFileHandle::Open(const std::string& path, TMode mode) {
  Close();
  // O_NONBLOCK keeps open() from waiting for a FIFO writer; regular files ignore it.
  const int flags = (mode == TMode::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
  int fd;
  // An open interrupted by a signal is retried.
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  if (mode == TMode::ReadWrite) NoteFileCall(TFileCall::OpenForWrite);
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // A directory, FIFO or device is rejected with EINVAL, so callers that look at errno still see
    // a reason.
    errno = EINVAL;
    return false;
  }
  fd_ = fd;
  return true;
}

void TFileHandle::Close() {
  DropEnds();
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::int64_t TFileHandle::Size() const {
  struct stat st{};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t TFileHandle::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Checking offset against the size first keeps the subtraction from wrapping.
  if (offset <= head_.size() && out.size() <= head_.size() - offset) {
    std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return static_cast<std::int64_t>(out.size());
  }
  // The tail block serves a read only when the read lies wholly within it.
  if (!tail_.empty() && offset >= tailAt_ && offset - tailAt_ <= tail_.size() &&
      out.size() <= tail_.size() - (offset - tailAt_)) {
    std::copy_n(tail_.begin() + static_cast<std::ptrdiff_t>(offset - tailAt_), out.size(), out.begin());
    return static_cast<std::int64_t>(out.size());
  }
  // A read crossing a block edge, or lying outside both, goes to the file.
  return PReadFully(fd_, offset, out);
}

bool TFileHandle::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) const {
  // Dropped before writing because the kept bytes could differ from what the file will hold.
  DropEnds();
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pwrite may write less than asked, so the loop continues from where it stopped; an
    // interrupted call is retried.
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool TFileHandle::Truncate(std::uint64_t size) const {
  // The kept blocks could lie past the new end of the file, so they are dropped here too.
  DropEnds();
  return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}
