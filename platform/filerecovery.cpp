/*
 * Tidies what interrupted writes leave in a folder and supports rewriting a file in place.
 * TidyFolder lists the folder once and picks this user's regular temp files older than
 * kStaleTempSeconds, plus all backup files. One walk of /proc then tells which of these a process
 * of this user holds open. The free backups are restored into their targets, the free temps are
 * removed, and the folder is flushed. TInPlaceBackup makes a backup through TFileBeside and keeps
 * a descriptor on it, so TidyFolder leaves it alone while the writer lives; it copies the backup
 * back or removes it on request.
 */
#include "platform/filerecovery.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/filesync.h"

namespace {

constexpr char kTempMark[] = ".melvox-";
constexpr char kBackupSuffix[] = ".melvox-backup";
constexpr std::size_t kRandomPart = 6;  // the XXXXXX of mkostemp
// Block size of CopyFileRange, 1 MiB; a smaller copy uses a buffer of just its size.
constexpr std::size_t kCopyBlock = 1024 * 1024;

using TFileId = std::pair<dev_t, ino_t>;

struct TDirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using TDir = std::unique_ptr<DIR, TDirCloser>;

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// ".<name>.melvox-XXXXXX" or ".<name>.melvox-<pid>-XXXXXX", as the temp files
// beside a target are made.
bool IsTempName(const std::string& name) {
  // The shortest accepted name has 16 characters: the dot, one name character, the mark and six
  // random characters.
  if (name.size() < 2 + sizeof kTempMark - 1 + kRandomPart || name[0] != '.') return false;
  const std::size_t mark = name.rfind(kTempMark);
  if (mark == std::string::npos || mark == 0) return false;
  std::size_t pos = mark + sizeof kTempMark - 1;
  const std::size_t digits = name.find_first_not_of("0123456789", pos);
  // An optional run of digits ending in a dash is skipped as the process id. After the mark,
  // "4711-aB3xY9" leaves "aB3xY9", while "aB3xY9" alone is taken as it stands.
  if (digits != std::string::npos && digits > pos && name[digits] == '-') pos = digits + 1;
  if (name.size() - pos != kRandomPart) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(pos), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

bool IsBackupName(const std::string& name) {
  // At least one name character must stand between the leading dot and the suffix.
  return name.size() > 1 + sizeof kBackupSuffix - 1 && name[0] == '.' && EndsWith(name, kBackupSuffix);
}

// The files among `wanted` that a process of this user holds open. Other users'
// descriptors cannot be read, and their processes are not ours.
std::set<TFileId> HeldOpen(const std::set<TFileId>& wanted) {
  std::set<TFileId> held;
  TDir proc(::opendir("/proc"));
  if (!proc) return held;
  const uid_t me = ::geteuid();
  while (const dirent* p = ::readdir(proc.get())) {
    if (p->d_name[0] < '0' || p->d_name[0] > '9') continue;
    const std::string base = std::string("/proc/") + p->d_name;
    struct stat ps{};
    // Processes of other users are skipped before their fd folders are opened.
    if (::stat(base.c_str(), &ps) != 0 || ps.st_uid != me) continue;
    TDir fds(::opendir((base + "/fd").c_str()));
    if (!fds) continue;
    while (const dirent* f = ::readdir(fds.get())) {
      if (f->d_name[0] == '.') continue;
      struct stat st{};
      // stat follows each fd link to the open file, so its device and inode compare with those of
      // the candidates.
      if (::stat((base + "/fd/" + f->d_name).c_str(), &st) != 0) continue;
      const TFileId id{st.st_dev, st.st_ino};
      if (wanted.count(id)) held.insert(id);
    }
  }
  // A subset of wanted. It is empty when /proc cannot be opened, and then every candidate counts
  // as free.
  return held;
}

bool RestoreBackup(const std::string& backup, const std::string& target) {
  const int in = ::open(backup.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  bool ok = false;
  struct stat bs{};
  // The file is written in place so that every hard link to it sees the old bytes again.
  const int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (out >= 0) {
    struct stat ts{};
    if (::fstat(in, &bs) == 0 && ::fstat(out, &ts) == 0 && S_ISREG(ts.st_mode)) {
      const auto size = static_cast<std::uint64_t>(bs.st_size);
      ok = CopyFileRange(in, 0, out, 0, size) && TruncateFile(out, size) && SyncFileData(out);
    }
    ::close(out);
  }
  ::close(in);
  // The backup is removed only after the copy, cut and flush all succeeded, so a later tidy can
  // retry a failed restore.
  return ok && RemoveFile(backup);
}

}  // namespace

int TidyFolder(const std::string& folder) {
  const std::string dir = folder.empty() ? "." : folder;
  // "data" gives "data/", "/" stays "/", and an empty folder gives "./".
  const std::string prefix = dir == "/" ? "/" : dir + "/";
  std::vector<std::pair<std::string, TFileId>> temps, backups;
  {
    TDir d(::opendir(dir.c_str()));
    if (!d) return 0;
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(d.get())) {
      const std::string name = e->d_name;
      const bool backup = IsBackupName(name);
      if (!backup && !IsTempName(name)) continue;
      struct stat st{};
      // lstat keeps symlinks out; only regular files of the effective user are touched.
      if (::lstat((prefix + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
      // Backups count at any age; temps count only once they are older than kStaleTempSeconds.
      if (backup) backups.emplace_back(name, TFileId{st.st_dev, st.st_ino});
      else if (now - st.st_mtime > kStaleTempSeconds) temps.emplace_back(name, TFileId{st.st_dev, st.st_ino});
    }
  }
  if (temps.empty() && backups.empty()) return 0;
  std::set<TFileId> wanted;
  for (const auto& t : temps) wanted.insert(t.second);
  for (const auto& b : backups) wanted.insert(b.second);
  const std::set<TFileId> held = HeldOpen(wanted);
  int tidied = 0;
  for (const auto& [name, id] : backups) {
    if (held.count(id)) continue;
    // A backup of "notes.txt", named with a leading dot and the suffix, gives back "notes.txt".
    const std::string target = name.substr(1, name.size() - 1 - (sizeof kBackupSuffix - 1));
    // Backups are restored before temps are removed.
    if (RestoreBackup(prefix + name, prefix + target)) ++tidied;
  }
  for (const auto& [name, id] : temps)
    if (!held.count(id) && RemoveFile(prefix + name)) ++tidied;
  // The folder is flushed only when something changed, so the removals last.
  if (tidied > 0) SyncFolder(dir);
  return tidied;
}

bool CopyExtendedAttributes(int from, int to) {
  ssize_t listSize = ::flistxattr(from, nullptr, 0);
  if (listSize <= 0) return true;  // none, or the file system has none
  std::vector<char> names(static_cast<std::size_t>(listSize));
  listSize = ::flistxattr(from, names.data(), names.size());
  if (listSize < 0) return errno == ENOTSUP;
  std::vector<char> value;
  // Walks the NUL-separated name list; at moves past each name and its terminator.
  for (std::size_t at = 0; at < static_cast<std::size_t>(listSize);) {
    const std::string name = names.data() + at;
    at += name.size() + 1;
    // Only a failure on a "user." attribute fails the copy; other namespaces are skipped on
    // failure.
    const bool user = name.rfind("user.", 0) == 0;
    ssize_t n = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (n < 0) {
      if (user) return false;
      continue;
    }
    value.resize(static_cast<std::size_t>(n));
    n = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    // The hook is asked as a mode change before each set, so a test can refuse it.
    if (n < 0 || !WriteCallAllowed(TWriteCall::Mode) ||
        ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(n), 0) != 0) {
      if (user) return false;
    }
  }
  return true;
}

std::string BackupPathOf(const std::string& target) {
  const auto slash = target.rfind('/');
  // "dir/file" gives "dir/.file" plus the suffix, and a bare "file" gives ".file" plus the suffix.
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  return folder + "." + base + kBackupSuffix;
}

bool CopyFileRange(int in, std::uint64_t from, int out, std::uint64_t to, std::uint64_t count) {
  // A count of 0 gives an empty buffer and no loop, and the result is true.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, count)));
  for (std::uint64_t done = 0; done < count;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), count - done));
    // pread and pwrite at absolute offsets leave both positions unchanged. A 2.5 MiB copy takes
    // reads of 1, 1 and 0.5 MiB.
    const ssize_t n = ::pread(in, block.data(), want, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Input that ends before count bytes is reported as EIO.
      if (n == 0) errno = EIO;
      return false;
    }
    if (!PWriteFully(out, to + done, std::span<const std::uint8_t>(block.data(), static_cast<std::size_t>(n))))
      return false;
    done += static_cast<std::uint64_t>(n);
  }
  return true;
}

TInPlaceBackup::~TInPlaceBackup() {
  if (fd_ >= 0) ::close(fd_);
}

bool TInPlaceBackup::Create(const std::string& target, int fd, std::uint64_t size) {
  const std::string backup = BackupPathOf(target);
  // The copy starts as a temp, so a failure before the rename leaves only a file that
  // TFileBeside's destructor removes.
  TFileBeside copy(backup);
  if (copy.Fd() < 0) return false;
  if (!CopyFileRange(fd, 0, copy.Fd(), 0, size) || !copy.Sync()) return false;
  // Kept open under its final name: TidyFolder leaves a backup alone while its writer lives.
  const int keep = ::dup(copy.Fd());
  if (keep < 0) return false;
  // The rename replaces any earlier backup of the same target.
  if (!copy.Close() || !copy.Rename()) {
    ::close(keep);
    return false;
  }
  // Set only on full success; a failed Create leaves the object empty.
  path_ = backup;
  size_ = size;
  fd_ = keep;
  return true;
}

bool TInPlaceBackup::RestoreInto(int fd) const {
  // Fails at once when no backup was created. pread from offset 0 makes the position of fd_
  // irrelevant.
  return fd_ >= 0 && CopyFileRange(fd_, 0, fd, 0, size_) && TruncateFile(fd, size_) && SyncFileData(fd);
}

bool TInPlaceBackup::Remove() {
  if (path_.empty() || !RemoveFile(path_)) return false;
  // Flushes the folder so the removal lasts; fd_ stays open until destruction.
  SyncFolder(FolderOfPath(path_));
  // Cleared, so a second Remove returns false.
  path_.clear();
  return true;
}
