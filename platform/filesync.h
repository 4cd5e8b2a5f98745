#pragma once
// The low-level steps of replacing a file without ever leaving a partial one:
// a new file is created exclusively beside the target in the same folder,
// written, flushed to the disk and renamed over the target; the folder is then
// flushed so that the rename lasts too. A new file that is not committed is
// removed again.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// Every call below that changes a file (write, cut, rename, mode) first asks the
// write-call hook. Tests install one to make the n-th such call fail as a full
// disk does, or to kill the process there; without a hook every call goes ahead.
enum class TWriteCall { Write, Truncate, Rename, Remove, Mode };
using TWriteCallHook = std::function<bool(TWriteCall)>;
// Installs `hook` for this process (an empty one removes it).
void SetWriteCallHook(TWriteCallHook hook);
// True when the call may go ahead; false with errno = ENOSPC when the hook refuses it.
bool WriteCallAllowed(TWriteCall call);
// ftruncate, rename, unlink and fchmod behind the hook.
bool TruncateFile(int fd, std::uint64_t size);
bool RenameFile(const std::string& from, const std::string& to);
// Renames `from` to `to` unless `to` exists (errno EEXIST then; EXDEV across
// filesystems). Without RENAME_NOREPLACE a hard link refuses an existing name
// as well; a filesystem without hard links (FAT) gets a test for the target and
// a plain rename. Behind the hook as a rename.
bool RenameFileNoReplace(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
bool ChangeMode(int fd, mode_t mode);

// Every open for writing and every flush to the disk is also told to the
// file-call observer: tests count them (or make a flush slow, as a slow disk's
// is). An observer never makes a call fail.
enum class TFileCall { OpenForWrite, SyncFile, SyncFileSystem, SyncFolder };
using TFileCallObserver = std::function<void(TFileCall)>;
void SetFileCallObserver(TFileCallObserver observer);
void NoteFileCall(TFileCall call);
// fdatasync and syncfs, told to the observer first.
bool SyncFileData(int fd);
bool SyncFileSystem(int fd);

// Writes all bytes at the descriptor's position, retrying after EINTR.
// False (errno set) on any failure.
bool WriteFully(int fd, std::span<const std::uint8_t> bytes);
bool WriteFully(int fd, const void* data, std::size_t size);
// The same at a file offset (pwrite); the descriptor's position is unchanged.
bool PWriteFully(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes);
// Reads `out.size()` bytes at a file offset (pread), retrying after EINTR;
// fewer only at the end of the file. The count read, or -1 (errno set) on an
// error.
std::int64_t PReadFully(int fd, std::uint64_t offset, std::span<std::uint8_t> out);

// The folder that holds `path`: "." for a bare name, "/" for a file at the root.
std::string FolderOfPath(const std::string& path);
// Flushes a folder to the disk, making renames in it durable. Best effort: a
// folder that cannot be opened is left alone.
void SyncFolder(const std::string& folder);

// Gives `fd` the owner (where the system allows), group and permission bits of
// `old`. The owner comes first: giving a file away clears its set-id bits.
// False (errno set) when the permissions cannot be set.
bool KeepModeAndOwner(int fd, const struct stat& old);

// Removes the new files of `target` (see TFileBeside) whose process is gone: a
// save that died half-way leaves one behind. Files of living processes, this
// one included, stay. Returns the number removed.
int RemoveDeadTempFiles(const std::string& target);

class TFileBeside {
public:
  // Creates ".<name>.melvox-<pid>-XXXXXX" (O_EXCL, close-on-exec, mode 0600) in
  // the folder of `target`; Fd() is negative (errno set) when that fails. The
  // process id in the name lets RemoveDeadTempFiles find what a dead process left.
  explicit TFileBeside(const std::string& target);
  ~TFileBeside();
  TFileBeside(const TFileBeside&) = delete;
  TFileBeside& operator=(const TFileBeside&) = delete;

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  const std::string& Target() const { return target_; }

  // Flushes and closes the new file, renames it over the target and flushes the
  // folder. False (errno set) on failure; the new file is then removed by the
  // destructor and the target is untouched.
  bool Commit() { return Sync() && Close() && Rename(); }
  // The steps of Commit, for callers that report each one or act between them.
  bool Sync();
  bool Close();
  // Renames the closed file over the target and flushes the folder.
  bool Rename();
  // The same, refusing an existing target (errno EEXIST; the new file is then
  // removed by the destructor).
  bool RenameNoReplace();
  // Closes the new file unflushed and leaves it on the disk for the caller to
  // flush and rename (a group of them at once). False (errno set) on failure.
  bool Release();

private:
  bool Place(bool (*rename)(const std::string& from, const std::string& to));

  std::string target_;
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};
