#include "toolsapi/atomicfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "toolsapi/streams.h"

namespace {

std::string FolderOf(const std::string& fileName) {
  const auto slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return fileName.substr(0, slash);
}

[[noreturn]] void Fail(const std::string& fileName, const std::string& what) {
  throw EWriteError("Die Datei " + fileName + " konnte nicht gespeichert werden: " + what);
}

// Removes the temporary file unless the rename succeeded.
class TTempFile {
public:
  explicit TTempFile(std::string name) : name_(std::move(name)) {}
  ~TTempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(name_.c_str());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  int& Fd() { return fd_; }
  void Committed() { committed_ = true; }
  const std::string& Name() const { return name_; }

private:
  std::string name_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace

void WriteFileAtomic(const std::string& fileName, std::string_view data, mode_t mode,
                     const TAtomicWriteFault& fault) {
  const std::string folder = FolderOf(fileName);
  const auto slash = fileName.rfind('/');
  const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  std::string pattern = folder + "/." + base + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) Fail(fileName, std::strerror(errno));
  TTempFile temp(buf.data());
  temp.Fd() = fd;
  if (::fchmod(fd, mode) != 0) Fail(fileName, std::strerror(errno));
  if (fault) fault(TAtomicWriteStage::awTempCreated);

  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(fileName, std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (fault) fault(TAtomicWriteStage::awDataWritten);
  if (::fsync(fd) != 0) Fail(fileName, std::strerror(errno));
  if (fault) fault(TAtomicWriteStage::awSynced);
  const int rc = ::close(fd);
  temp.Fd() = -1;
  if (rc != 0) Fail(fileName, std::strerror(errno));
  if (::rename(temp.Name().c_str(), fileName.c_str()) != 0) Fail(fileName, std::strerror(errno));
  temp.Committed();
  // Make the rename itself durable; a failure here leaves a complete file either way.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}
