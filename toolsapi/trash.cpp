/*
 * Moves files into a freedesktop.org trash by renaming alone. MoveToBin makes the path absolute
 * with its folder resolved, then picks the home trash when the data home shares the file's device,
 * else the trash at the top of the file's filesystem from TopdirTrashFor; EnsureTrashLayout
 * creates either as owner-only folders. MoveInto then reserves a free name by creating its
 * .trashinfo file exclusively, writes and syncs it, and renames the file under that name without
 * replacing anything, removing the info file again when the rename fails.
 */
#include "toolsapi/trash.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/filesync.h"
#include "platform/hexdigits.h"
#include "toolsapi/folders.h"

namespace {

namespace fs = std::filesystem;

// Names tried for one file before giving up.
constexpr int kMaxTrashNameAttempts = 10000;

bool IsRealDir(const std::string& path, struct stat* out = nullptr) {
  struct stat st {};
  // lstat, so a symbolic link to a folder is not accepted.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (out) *out = st;
  return true;
}

// A private folder of ours, created with mode 0700 when missing.
bool EnsurePrivateDir(const std::string& path, uid_t uid) {
  // An existing path is accepted only when it is a real folder owned by uid.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  return IsRealDir(path, &st) && st.st_uid == uid;
}

bool EnsureTrashLayout(const std::string& trash, uid_t uid) {
  return EnsurePrivateDir(trash, uid) && EnsurePrivateDir(trash + "/files", uid) &&
         EnsurePrivateDir(trash + "/info", uid);
}

// The topmost folder of the filesystem holding `folder`.
std::string TopdirOf(const std::string& folder, dev_t dev) {
  fs::path current = folder;
  // Climbs while the parent is on the same device; at "/" the parent equals the path, which ends
  // the loop. A path below /mnt/usb on a device mounted there stops at "/mnt/usb" when "/mnt" lies
  // on another device.
  while (current.has_parent_path() && current != current.parent_path()) {
    struct stat st {};
    if (::stat(current.parent_path().c_str(), &st) != 0 || st.st_dev != dev) break;
    current = current.parent_path();
  }
  return current.string();
}

std::string DeletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buf[32];
  // Local time to the second, with no zone.
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

// Renames without replacing an existing target.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Any other error is returned as it is.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A filesystem without RENAME_NOREPLACE: the info file already reserves the name.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

bool MoveInto(const std::string& absFile, const std::string& trash, const std::string& infoPath) {
  const fs::path p(absFile);
  const std::string name = p.filename().string();
  // Numbers go before the extension: "song.mp3" is tried as "song.mp3", "song.2.mp3",
  // "song.3.mp3", and "archive.tar.gz" as "archive.tar.2.gz"; ".bashrc" has no extension, so it
  // becomes ".bashrc.2".
  const std::string stem = p.has_extension() && p.stem() != "" ? p.stem().string() : name;
  const std::string ext = p.has_extension() && p.stem() != "" ? p.extension().string() : "";
  const std::string info = "[Trash Info]\nPath=" + EscapeTrashPath(infoPath) + "\nDeletionDate=" + DeletionDate() + "\n";
  for (int n = 1; n <= kMaxTrashNameAttempts; ++n) {
    const std::string candidate = n == 1 ? name : stem + "." + std::to_string(n) + ext;
    const std::string target = trash + "/files/" + candidate;
    struct stat st {};
    // An existing entry in files/ skips the name even when no info file exists for it.
    if (::lstat(target.c_str(), &st) == 0) continue;
    const std::string infoFile = trash + "/info/" + candidate + ".trashinfo";
    // O_EXCL makes the info file the reservation of the name (the Trash specification's rule).
    const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = WriteFully(fd, info.data(), info.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // The record is synced before the file moves; a failed write removes it and stops.
    if (!written) {
      ::unlink(infoFile.c_str());
      return false;
    }
    if (RenameNoReplace(absFile, target) == 0) return true;
    const int err = errno;
    ::unlink(infoFile.c_str());
    // Only a name clash moves on to the next candidate.
    if (err != EEXIST) return false;
  }
  return false;
}

}  // namespace

std::string EscapeTrashPath(std::string_view path) {
  std::string out;
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    // Unreserved characters and "/" stay; every other byte, each byte of a multibyte UTF-8
    // character included, becomes "%" and two hex digits, so "a b" gives "a%20b".
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                      c == '-' || c == '_' || c == '.' || c == '~' || c == '!' || c == '*' || c == '\'' ||
                      c == '(' || c == ')';
    if (keep) {
      out += ch;
    } else {
      out += '%';
      AppendHexByte(out, c, true);
    }
  }
  return out;
}

std::string TopdirTrashFor(const std::string& topdir, uid_t uid) {
  // For the root the base is empty, giving "/.Trash" and not "//.Trash".
  const std::string base = topdir == "/" ? "" : topdir;
  const std::string shared = base + "/.Trash";
  struct stat st {};
  // An administrator-made shared trash: a real folder (not a link) with the sticky bit.
  if (IsRealDir(shared, &st) && (st.st_mode & S_ISVTX)) {
    const std::string mine = shared + "/" + std::to_string(uid);
    // When the per-user folder cannot be made or is not owned by uid, the private .Trash-uid is
    // tried.
    if (EnsureTrashLayout(mine, uid)) return mine;
  }
  const std::string own = base + "/.Trash-" + std::to_string(uid);
  if (EnsureTrashLayout(own, uid)) return own;
  return {};
}

bool MoveToBin(const std::string& file) {
  std::error_code ec;
  const fs::path abs = fs::absolute(file, ec);
  if (ec || file.empty()) return false;
  // Resolve the folder, not the file: a link is trashed itself.
  const fs::path folder = fs::weakly_canonical(abs.parent_path(), ec);
  if (ec) return false;
  const std::string absFile = (folder / abs.filename()).string();
  struct stat fileSt {};
  // lstat, so a dangling link can still be trashed.
  if (abs.filename().empty() || ::lstat(absFile.c_str(), &fileSt) != 0) return false;
  const uid_t uid = ::getuid();

  const std::string dataHome = GetDataHomeDir();
  std::error_code mk;
  // Errors are ignored here; the stat below decides whether the home trash is used.
  fs::create_directories(dataHome, mk);
  struct stat homeSt {};
  if (::stat(dataHome.c_str(), &homeSt) == 0 && homeSt.st_dev == fileSt.st_dev) {
    const std::string trash = dataHome + "Trash";
    // Moving the trash (or a folder holding it) into itself cannot work.
    if (absFile == trash || (dataHome + "Trash").rfind(absFile + "/", 0) == 0) return false;
    // The home trash records the absolute path.
    return EnsureTrashLayout(trash, uid) && MoveInto(absFile, trash, absFile);
  }

  struct stat folderSt {};
  if (::stat(folder.c_str(), &folderSt) != 0 || folderSt.st_dev != fileSt.st_dev) return false;  // a mount point itself
  const std::string topdir = TopdirOf(folder.string(), fileSt.st_dev);
  const std::string trash = TopdirTrashFor(topdir, uid);
  if (trash.empty()) return false;
  // Refuses files inside the chosen trash itself.
  if (absFile.rfind(trash, 0) == 0) return false;
  // Paths in a topdir trash are relative to the top folder.
  std::string relative = absFile.substr(topdir == "/" ? 1 : topdir.size() + 1);
  return MoveInto(absFile, trash, relative);
}
