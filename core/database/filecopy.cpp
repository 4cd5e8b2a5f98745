/*
 * Copies a regular file block by block into a new file beside the target, sets its permission
 * bits, flushes and closes it, and only then renames it onto the target name. CopyFileToFreeName
 * wraps this with FreeFileName and tries a fresh name when the chosen one is taken in the
 * meantime.
 */
#include "core/database/filecopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/database/filemove.h"
#include "platform/filesync.h"
#include "platform/uniquefd.h"

TCopyResult CopyFileBeside(const std::string& source, const std::string& target, TCopyReplace replace,
                           TCopyMode mode, const TCopyProgress& progress) {
  struct stat st {};
  // This early test only saves the work of copying; the final rename without replace still refuses
  // a file that appears during the copy.
  if (replace == TCopyReplace::rpKeepExisting && ::lstat(target.c_str(), &st) == 0)
    return TCopyResult::crTargetExists;
  TUniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  // From here st holds the source's data, which supplies the size and the permission bits below.
  if (in.Get() < 0 || ::fstat(in.Get(), &st) != 0) return TCopyResult::crFailed;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return TCopyResult::crFailed;
  }
  // The new file goes with `out` on every early return.
  TFileBeside out(target);
  if (out.Fd() < 0) return TCopyResult::crFailed;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::vector<std::uint8_t> block(kCopyBlockSize);
  std::uint64_t done = 0;
  for (;;) {
    const ssize_t got = ::read(in.Get(), block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return TCopyResult::crFailed;
    }
    if (got == 0) break;
    if (!WriteFully(out.Fd(), block.data(), static_cast<std::size_t>(got))) return TCopyResult::crFailed;
    done += static_cast<std::uint64_t>(got);
    // size was taken when the source was opened, so done can pass it if the source grows during
    // the copy.
    if (progress && !progress(done, size)) return TCopyResult::crCancelled;
  }
  // Only the rwx bits are kept, so set-user-id, set-group-id and sticky bits are dropped.
  mode_t bits = st.st_mode & 0777;
  if (mode == TCopyMode::cmOwnerWritable) bits |= S_IRUSR | S_IWUSR;
  if (!ChangeMode(out.Fd(), bits) || !out.Sync() || !out.Close()) return TCopyResult::crFailed;
  if (replace == TCopyReplace::rpReplace) return out.Rename() ? TCopyResult::crCopied : TCopyResult::crFailed;
  if (out.RenameNoReplace()) return TCopyResult::crCopied;
  return errno == EEXIST ? TCopyResult::crTargetExists : TCopyResult::crFailed;
}

TCopyResult CopyFileToFreeName(const std::string& source, const std::string& target, std::string& written,
                               TCopyMode mode, const TCopyProgress& progress) {
  // Cleared first so that written stays empty on every result except crCopied; after eight taken
  // names the copy fails.
  written.clear();
  // Another program may take a free name between the test and the copy: try the next one then.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string name = FreeFileName(target);
    if (name.empty()) return TCopyResult::crFailed;
    const TCopyResult r = CopyFileBeside(source, name, TCopyReplace::rpKeepExisting, mode, progress);
    if (r != TCopyResult::crTargetExists) {
      if (r == TCopyResult::crCopied) written = name;
      return r;
    }
  }
  return TCopyResult::crFailed;
}
