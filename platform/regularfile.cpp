/*
 * Opens a path without blocking, derives the failure kind from errno or from the descriptor's
 * fstat type, and hands back a blocking descriptor only for a regular file; CheckRegularFile
 * reuses this read-only and closes the descriptor at once.
 */
#include "platform/regularfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const std::string& path, int flags, TRegularFileCheck& check) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    // ENOENT, ENOTDIR and ELOOP count as missing; EISDIR, ENXIO and ENODEV as not regular; every
    // other errno as no access.
    check = error == ENOENT || error == ENOTDIR || error == ELOOP ? TRegularFileCheck::Missing
            : error == EISDIR || error == ENXIO || error == ENODEV ? TRegularFileCheck::NotRegular
                                                                   : TRegularFileCheck::NoAccess;
    errno = error;
    return -1;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    check = TRegularFileCheck::NotRegular;
    errno = EINVAL;
    return -1;
  }
  // Blocking mode is cleared only after the type check passed; a failed F_GETFL leaves the
  // descriptor non-blocking.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  check = TRegularFileCheck::Regular;
  return fd;
}

TRegularFileCheck CheckRegularFile(const std::string& path) {
  TRegularFileCheck check;
  const int fd = OpenRegularFile(path, O_RDONLY, check);
  if (fd >= 0) ::close(fd);
  return check;
}
