/*
 * Moves files without overwriting any. MoveFileNoReplace tries a rename that refuses an existing
 * target and falls back to MoveAcrossFilesystems when the rename reports EXDEV. That fallback
 * copies into an exclusive temporary file beside the target, flushes and closes it, and links it
 * to the target name. Only then does it remove the source, syncing each folder it changed.
 * FreeFileName finds the first unused numbered variant of a name, and CopyFault holds the test
 * seam set by SetMoveCopyFault.
 */
#include "core/database/filemove.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/filesync.h"
#include "platform/uniquefd.h"
#include "toolsapi/paths.h"

namespace {

namespace fs = std::filesystem;

// A function-local static, so the seam exists on first use from any caller.
std::function<void()>& CopyFault() {
  static std::function<void()> fault;
  return fault;
}

bool CopyData(int in, int out) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteFully(out, buffer.data(), static_cast<std::size_t>(n))) return false;
  }
}

TMoveResult MoveAcrossFilesystems(const std::string& source, const std::string& target) {
  TUniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (in.Get() < 0 || ::fstat(in.Get(), &st) != 0) return TMoveResult::mrFailed;
  const std::string folder = ExtractFileDir(target);
  const std::string temp = folder + ".melvox-move-" + std::to_string(::getpid()) + "-" + ExtractFileName(target);
  // O_EXCL refuses a leftover temporary file instead of writing into it; the new file gets the
  // source's mode bits up to 07777, less the umask.
  TUniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
  if (out.Get() < 0) return TMoveResult::mrFailed;
  bool ok = CopyData(in.Get(), out.Get()) && ::fsync(out.Get()) == 0;
  // Close runs even after a failed copy, so the descriptor never stays open.
  ok = out.Close() && ok;
  if (ok && CopyFault()) {
    try {
      CopyFault()();
    } catch (...) {
      ok = false;
    }
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return TMoveResult::mrFailed;
  }
  // An existing target is refused: no file is ever overwritten.
  if (!RenameFileNoReplace(temp, target)) {
    const bool exists = errno == EEXIST;
    ::unlink(temp.c_str());
    return exists ? TMoveResult::mrTargetExists : TMoveResult::mrFailed;
  }
  SyncFolder(folder);
  if (::unlink(source.c_str()) != 0) {
    // The source cannot go: take the copy back so that the song keeps one file.
    ::unlink(target.c_str());
    return TMoveResult::mrFailed;
  }
  SyncFolder(ExtractFileDir(source));
  return TMoveResult::mrMoved;
}

}  // namespace

void SetMoveCopyFault(std::function<void()> fault) { CopyFault() = std::move(fault); }

TMoveResult MoveFileNoReplace(const std::string& source, const std::string& target) {
  std::error_code ec;
  const std::string folder = ExtractFileDir(target);
  // A folder that cannot be created is not reported here; the rename below then fails instead.
  if (!folder.empty()) fs::create_directories(folder, ec);
  if (RenameFileNoReplace(source, target)) {
    SyncFolder(folder);
    return TMoveResult::mrMoved;
  }
  if (errno == EEXIST) return TMoveResult::mrTargetExists;
  if (errno == EXDEV) return MoveAcrossFilesystems(source, target);
  return TMoveResult::mrFailed;
}

std::string FreeFileName(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return path;
  const std::string folder = ExtractFileDir(path);
  const std::string name = ExtractFileName(path);
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension: ".config" becomes ".config (1)", while
  // "song.mp3" becomes "song (1).mp3".
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = stem.size() == name.size() ? "" : name.substr(dot);
  for (int n = 1; n <= kMaxFreeNameTries; ++n) {
    const std::string candidate = folder + stem + " (" + std::to_string(n) + ")" + ext;
    // lstat is used, so a dangling link counts as a taken name.
    if (::lstat(candidate.c_str(), &st) != 0) return candidate;
  }
  return {};
}
