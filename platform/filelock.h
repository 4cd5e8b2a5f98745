#pragma once
// TFileLock: one writer at a time for a shared data file. The lock is an
// advisory flock on a lock file beside the data file ("<file>.lock", mode
// 0600); every program that writes the data file takes it first. The lock file
// is never removed (removing it would let two processes lock two different
// files) and names its current holder: the program name and the process id.
//
// Within one process the lock is re-entrant: a second TFileLock on the same
// lock file shares the hold of the first (flock alone would refuse it, since
// each open file is locked on its own), so a component that locks around its
// save works under a program that holds the lock for its whole run.
//
// A hold belongs to the process that took it; a child made by fork must not
// rely on an inherited hold (take locks after forking).

#include <cstdint>
#include <string>

class TFileLock {
public:
  // `holderName` is the program name written into the lock file ("Melvox",
  // "melvox-cli"); empty: the process's own short name.
  explicit TFileLock(std::string lockFileName, std::string holderName = "");
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // The lock file that guards `dataFile`.
  static std::string LockFileFor(const std::string& dataFile) { return dataFile + ".lock"; }

  // Takes the lock without waiting; true when it is held (also when already held).
  // False when another process holds it or the lock file cannot be created
  // (then Error() tells why).
  bool TryLock();
  // Waits up to `waitMs` milliseconds for the lock (negative: without limit).
  bool Lock(std::int64_t waitMs);
  void Unlock();
  bool Held() const { return held_; }

  const std::string& FileName() const { return fileName_; }
  // The reason the last TryLock failed for another cause than a holder (errno text).
  const std::string& Error() const { return error_; }
  // The program named by the holder in the lock file, when that process is
  // still alive; empty when unknown.
  std::string HolderName() const;

private:
  std::string fileName_;
  std::string holderName_;
  std::string error_;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  bool held_ = false;
};
