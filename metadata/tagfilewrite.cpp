#include "metadata/tagfilewrite.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

bool PWriteAll(int fd, std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A temporary file beside the target; removed unless it was renamed.
class TTempFile {
public:
  explicit TTempFile(const std::string& target) {
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    name_ = (slash == std::string::npos ? std::string() : folder) + "." + base + ".melvox-XXXXXX";
    folder_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::vector<char> buf(name_.begin(), name_.end());
    buf.push_back('\0');
    fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd_ >= 0) name_ = buf.data();
  }
  ~TTempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_ && created()) ::unlink(name_.c_str());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  int Fd() const { return fd_; }
  bool created() const { return fd_ >= 0 || closed_; }
  bool CloseAndRename(const std::string& target) {
    const int rc = ::close(fd_);
    fd_ = -1;
    closed_ = true;
    if (rc != 0 || ::rename(name_.c_str(), target.c_str()) != 0) return false;
    renamed_ = true;
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return true;
  }

private:
  std::string name_, folder_;
  int fd_ = -1;
  bool closed_ = false;
  bool renamed_ = false;
};

}  // namespace

bool TTagWriteSeam::Write(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = std::min(kCopyChunk, bytes.size() - done);
    if (fault_ && !fault_(written_)) {
      errno = ENOSPC;
      return false;
    }
    if (!PWriteAll(fd, offset + done, bytes.data() + done, n)) return false;
    done += n;
    written_ += n;
  }
  return true;
}

bool WriteInPlace(const TFileHandle& file, std::uint64_t oldSize, const std::vector<TFileWrite>& writes,
                  TTagWriteSeam& seam, std::uint64_t cutTo) {
  // The old bytes under every write and behind the cut, to put back on failure.
  std::vector<TFileWrite> undo;
  std::vector<TFileWrite> all = writes;
  if (cutTo < oldSize) all.push_back(TFileWrite{cutTo, std::vector<std::uint8_t>(static_cast<std::size_t>(oldSize - cutTo))});
  for (const auto& w : all) {
    if (w.Offset >= oldSize) continue;
    TFileWrite old{w.Offset, std::vector<std::uint8_t>(static_cast<std::size_t>(
                                 std::min<std::uint64_t>(w.Bytes.size(), oldSize - w.Offset)))};
    if (file.ReadAt(old.Offset, old.Bytes) != static_cast<std::int64_t>(old.Bytes.size())) return false;
    undo.push_back(std::move(old));
  }
  const int fd = file.Descriptor();
  bool ok = true;
  for (const auto& w : writes) {
    if (!seam.Write(fd, w.Offset, w.Bytes)) {
      ok = false;
      break;
    }
  }
  if (ok && cutTo < oldSize && ::ftruncate(fd, static_cast<off_t>(cutTo)) != 0) ok = false;
  if (ok && ::fdatasync(fd) == 0) return true;
  for (const auto& u : undo) PWriteAll(fd, u.Offset, u.Bytes.data(), u.Bytes.size());
  if (::ftruncate(fd, static_cast<off_t>(oldSize)) == 0) ::fdatasync(fd);
  return false;
}

bool RewriteBeside(const std::string& fileName, const TFileHandle& old, const std::vector<TFilePiece>& pieces,
                   TTagWriteSeam& seam) {
  struct stat st{};
  if (::fstat(old.Descriptor(), &st) != 0) return false;
  TTempFile temp(fileName);
  if (temp.Fd() < 0) return false;
  std::uint64_t out = 0;
  std::vector<std::uint8_t> chunk;
  for (const auto& piece : pieces) {
    if (!piece.Bytes.empty()) {
      if (!seam.Write(temp.Fd(), out, piece.Bytes)) return false;
      out += piece.Bytes.size();
      continue;
    }
    // Audio is streamed, never held whole in memory.
    chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, piece.Count)));
    for (std::uint64_t done = 0; done < piece.Count;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), piece.Count - done));
      if (old.ReadAt(piece.From + done, std::span(chunk.data(), n)) != static_cast<std::int64_t>(n)) return false;
      if (!seam.Write(temp.Fd(), out, std::span<const std::uint8_t>(chunk.data(), n))) return false;
      done += n;
      out += n;
    }
  }
  if (::fsync(temp.Fd()) != 0) return false;
  if (::fchmod(temp.Fd(), st.st_mode & 07777) != 0) return false;
  // The owner can only be kept by a privileged process; another user's file keeps its mode at least.
  if (::fchown(temp.Fd(), st.st_uid, st.st_gid) != 0) (void)::fchown(temp.Fd(), static_cast<uid_t>(-1), st.st_gid);
  return temp.CloseAndRename(fileName);
}
