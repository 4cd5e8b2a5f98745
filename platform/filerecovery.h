#pragma once
// What a write of ours leaves behind when the process dies half-way, and how
// the next write in that folder (and the folder scan) tidies it up:
// - new files beside a target (".<name>.melvox-XXXXXX", see TFileBeside) that
//   are older than a minute and that no running process of ours holds open are
//   removed;
// - a backup copy (".<name>.melvox-backup", see TInPlaceBackup) is copied back
//   into its file and removed, unless a running process of ours still holds it.
// Also here: the copy of extended attributes onto a new version of a file.

#include <sys/types.h>

#include <cstdint>
#include <string>

// Files beside a target younger than this may still be written by someone.
inline constexpr int kStaleTempSeconds = 60;

// Removes our stale new files and restores from our backups in `folder`.
// Returns the number of files removed or restored. Best effort: what cannot be
// read or changed is left alone.
int TidyFolder(const std::string& folder);

// Copies the extended attributes of `from` onto `to`. Attributes the target's
// file system or our rights refuse outside the "user." namespace are skipped;
// false (errno set) when a "user." attribute cannot be copied.
bool CopyExtendedAttributes(int from, int to);

// The name of the backup copy of `target`: ".<name>.melvox-backup" beside it.
std::string BackupPathOf(const std::string& target);

// A complete copy of a file beside it, taken before the file is rewritten in
// place (a file with several hard links keeps its inode that way). Until
// Remove the copy stays on the disk, so that a crash leaves it to restore from.
class TInPlaceBackup {
public:
  TInPlaceBackup() = default;
  ~TInPlaceBackup();
  TInPlaceBackup(const TInPlaceBackup&) = delete;
  TInPlaceBackup& operator=(const TInPlaceBackup&) = delete;

  // Copies the `size` bytes of `fd` into a new file, flushes it, and gives it
  // the backup name of `target`. False (errno set) on failure; nothing is left.
  bool Create(const std::string& target, int fd, std::uint64_t size);
  // The backup, open for reading.
  int Fd() const { return fd_; }
  // Writes the backup's bytes back into `fd`, cuts it to their length and
  // flushes it. False (errno set) on failure.
  bool RestoreInto(int fd) const;
  // Removes the backup from the disk.
  bool Remove();

private:
  std::string path_;
  std::uint64_t size_ = 0;
  int fd_ = -1;
};

// Copies `count` bytes from offset `from` of `in` to offset `to` of `out`
// (pread and pwrite, through the write-call hook). False (errno set) on failure
// or when `in` ends early.
bool CopyFileRange(int in, std::uint64_t from, int out, std::uint64_t to, std::uint64_t count);
