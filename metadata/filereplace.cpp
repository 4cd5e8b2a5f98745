#include "metadata/filereplace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TFileReplacement::TFileReplacement(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr)
    throw EFileReplace("Datei nicht gefunden: " + path + " (" + std::strerror(errno) + ")");
  target_ = resolved;
  struct stat st{};
  if (::stat(target_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw EFileReplace("Keine reguläre Datei: " + target_);

  std::string pattern = FolderOf(target_) + "/." + BaseOf(target_) + ".melvox-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) throw EFileReplace("Temporäre Datei kann nicht angelegt werden: " + pattern + " (" + std::strerror(errno) + ")");
  fd_ = fd;
  temp_ = name.data();
  // The replacement takes the old file's owner (where allowed) and permissions.
  if (::fchown(fd_, st.st_uid, st.st_gid) != 0) {
    // Only the superuser may give a file away; the file then belongs to us.
  }
  if (::fchmod(fd_, st.st_mode & 07777) != 0) Fail("Rechte können nicht gesetzt werden");
}

TFileReplacement::~TFileReplacement() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void TFileReplacement::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) Fail("Datei ist geschlossen");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("Schreibfehler");
    done += static_cast<std::size_t>(n);
  }
  written_ += bytes.size();
}

void TFileReplacement::Commit() {
  if (fd_ < 0) Fail("Datei ist geschlossen");
  if (::fsync(fd_) != 0) Fail("Schreibfehler beim Sichern");
  if (::close(std::exchange(fd_, -1)) != 0) Fail("Schreibfehler beim Schließen");
  if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail("Umbenennen fehlgeschlagen");
  committed_ = true;
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void TFileReplacement::Fail(const std::string& what) {
  const std::string reason = errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string();
  throw EFileReplace(what + ": " + (temp_.empty() ? target_ : temp_) + reason);
}
