/*
 * Builds a TFileIdentity from fstat or stat plus an FNV-1a sum of a file's first bytes, and picks
 * a free side-copy name beside a file. The path overload opens the file and defers to the
 * descriptor overload. When the file cannot be opened, it falls back to stat alone.
 */
#include "platform/fileidentity.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::uint64_t HeadSum(int fd) {
  unsigned char head[kIdentityHeadBytes];
  ssize_t n;
  do {
    // Reading at offset 0 with pread leaves the file position unchanged. If the read fails, the
    // loop below does not run and the sum equals that of an empty file.
    n = ::pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  // FNV-1a, 64 bit.
  std::uint64_t sum = 0xcbf29ce484222325ULL;
  for (ssize_t i = 0; i < n; ++i) {
    sum ^= head[i];
    sum *= 0x100000001b3ULL;
  }
  return sum;
}

}  // namespace

TFileIdentity FileIdentityOf(int fd) {
  TFileIdentity id;
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return id;
  id.Exists = true;
  id.Device = static_cast<std::uint64_t>(st.st_dev);
  id.Inode = static_cast<std::uint64_t>(st.st_ino);
  id.Size = static_cast<std::uint64_t>(st.st_size);
  // Seconds and nanoseconds are combined: 2 s and 5 ns give 2000000005.
  id.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.HeadSum = HeadSum(fd);
  return id;
}

TFileIdentity FileIdentityOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A file we may not read still exists: its identity is what stat tells.
    struct stat st {};
    TFileIdentity id;
    // HeadSum stays 0 here, so this identity differs from one taken while the file was readable.
    if (::stat(path.c_str(), &st) == 0) {
      id.Exists = true;
      id.Device = static_cast<std::uint64_t>(st.st_dev);
      id.Inode = static_cast<std::uint64_t>(st.st_ino);
      id.Size = static_cast<std::uint64_t>(st.st_size);
      id.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return id;
  }
  TFileIdentity id = FileIdentityOf(fd);
  ::close(fd);
  return id;
}

std::string SideCopyName(const std::string& target, std::time_t when) {
  const auto slash = target.rfind('/');
  const auto dot = target.rfind('.');
  // A dot counts only after the last slash and not as the first character of the name: "dir/.rc"
  // has no extension and keeps the whole name as its stem.
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = hasExt ? target.substr(0, dot) : target;
  const std::string ext = hasExt ? target.substr(dot) : std::string();
  std::tm local{};
  localtime_r(&when, &local);
  char date[48];
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  for (int n = 1;; ++n) {
    const std::string name =
        stem + " (Kopie " + date + (n == 1 ? std::string() : " " + std::to_string(n)) + ")" + ext;
    struct stat st {};
    // Only a name that lstat reports as missing is taken; any other lstat failure moves on to the
    // next number.
    if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
  }
}
