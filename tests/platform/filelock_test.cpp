// The writer lock, the identity of a data file, its side copy's name and the
// removal of new files a dead process left behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/fileidentity.h"
#include "platform/filelock.h"
#include "platform/filesync.h"
#include "support/testfiles.h"

namespace fs = std::filesystem;

namespace {

// Runs `body` in a child process and returns its exit status (-1 when it did not exit).
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) _exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child that takes the lock, signals through a pipe, holds it for `holdMs` and exits.
struct THoldingChild {
  pid_t pid = -1;
  THoldingChild(const std::string& lockFile, const std::string& name, int holdMs) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      TFileLock lock(lockFile, name);
      const char ok = lock.TryLock() ? 'y' : 'n';
      if (::write(fds[1], &ok, 1) != 1) _exit(3);
      ::usleep(static_cast<useconds_t>(holdMs) * 1000);
      _exit(ok == 'y' ? 0 : 1);
    }
    ::close(fds[1]);
    char ok = 0;
    EXPECT_EQ(::read(fds[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    ::close(fds[0]);
  }
  int Wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

}  // namespace

TEST(FileLock, OneWriterAtATimeAcrossProcesses) {
  testsupport::TempDir dir;
  const std::string lockFile = TFileLock::LockFileFor(dir.File("db.mxdb"));
  EXPECT_EQ(lockFile, dir.File("db.mxdb.lock"));
  {
    TFileLock lock(lockFile, "Melvox");
    ASSERT_TRUE(lock.TryLock());
    struct stat st {};
    ASSERT_EQ(::stat(lockFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(lock.HolderName(), "Melvox");
    // Another process is refused and learns who holds the lock.
    EXPECT_EQ(InChild([&] {
                TFileLock other(lockFile, "melvox-cli");
                if (other.TryLock() || other.Lock(100)) return 1;
                return other.Error().empty() && other.HolderName() == "Melvox" ? 0 : 2;
              }),
              0);
    // Within this process a second lock on the same file shares the hold.
    {
      TFileLock nested(lockFile, "melvox-cli");
      EXPECT_TRUE(nested.TryLock());
    }
    EXPECT_EQ(InChild([&] { return TFileLock(lockFile).TryLock() ? 1 : 0; }), 0);
  }
  // Released: the holder's name is gone and the next process gets the lock.
  EXPECT_EQ(TFileLock(lockFile).HolderName(), "");
  EXPECT_EQ(InChild([&] { return TFileLock(lockFile).TryLock() ? 0 : 1; }), 0);
}

TEST(FileLock, WaitsForTheHolderAndSeesADeadHolderAsUnknown) {
  testsupport::TempDir dir;
  const std::string lockFile = dir.File("list.zubpl.lock");
  THoldingChild child(lockFile, "Sonodeck", 300);
  TFileLock lock(lockFile, "melvox-cli");
  EXPECT_FALSE(lock.TryLock());
  EXPECT_EQ(lock.HolderName(), "Sonodeck");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(lock.Lock(60000));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(child.Wait(), 0);
  lock.Unlock();

  // A lock file naming a process that is gone names nobody.
  const pid_t gone = ::fork();
  if (gone == 0) _exit(0);
  ::waitpid(gone, nullptr, 0);
  testsupport::WriteText(lockFile, "Melvox\n" + std::to_string(gone) + "\n");
  EXPECT_EQ(lock.HolderName(), "");
  EXPECT_TRUE(lock.TryLock());

  // No lock file can be made in a missing folder: a failure with its reason.
  TFileLock nowhere(dir.File("gone/db.mxdb.lock"));
  EXPECT_FALSE(nowhere.Lock(1000));
  EXPECT_FALSE(nowhere.Error().empty());
}

TEST(FileIdentity, ChangesWhenTheFileIsRewrittenOrReplaced) {
  testsupport::TempDir dir;
  const std::string file = dir.File("db.mxdb");
  EXPECT_FALSE(FileIdentityOf(file).Exists);
  testsupport::WriteText(file, "MXDB By Zub one");
  const TFileIdentity first = FileIdentityOf(file);
  EXPECT_TRUE(first.Exists);
  EXPECT_EQ(FileIdentityOf(file), first);
  // Same size, same inode, rewritten in place: the header differs.
  {
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {first.ModifiedNs / 1000000000, first.ModifiedNs % 1000000000}};
    ::futimens(fd, times);  // even with the old modification time
    ::close(fd);
  }
  EXPECT_NE(FileIdentityOf(file), first);
  // Replaced by another file of the same content.
  testsupport::WriteText(dir.File("other"), "MXDB By Zub one");
  fs::rename(dir.File("other"), file);
  EXPECT_NE(FileIdentityOf(file).Inode, first.Inode);
}

TEST(FileIdentity, SideCopyNamesCarryTheDateAndNeverClash) {
  testsupport::TempDir dir;
  std::tm day{};
  day.tm_year = 2026 - 1900;
  day.tm_mon = 11;
  day.tm_mday = 8;
  day.tm_hour = 12;
  const std::time_t when = std::mktime(&day);
  const std::string target = dir.File("Melvox3_Database.mxdb");
  const std::string first = SideCopyName(target, when);
  EXPECT_EQ(first, dir.File("Melvox3_Database (Kopie 08.12.2026).mxdb"));
  testsupport::WriteText(first, "");
  EXPECT_EQ(SideCopyName(target, when), dir.File("Melvox3_Database (Kopie 08.12.2026 2).mxdb"));
  EXPECT_EQ(SideCopyName(dir.File("Liste"), when), dir.File("Liste (Kopie 08.12.2026)"));
}

TEST(FileSync, DeadProcessesNewFilesAreRemovedOthersStay) {
  testsupport::TempDir dir;
  const std::string target = dir.File("db.mxdb");
  const pid_t gone = ::fork();
  if (gone == 0) _exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = dir.File(".db.mxdb.melvox-" + std::to_string(gone) + "-a1b2c3");
  const std::string living = dir.File(".db.mxdb.melvox-1-a1b2c3");  // init never dies
  const std::string otherFile = dir.File(".other.mxdb.melvox-" + std::to_string(gone) + "-a1b2c3");
  for (const auto& f : {dead, living, otherFile}) testsupport::WriteText(f, "x");
  TFileBeside own(target);
  ASSERT_GE(own.Fd(), 0);
  EXPECT_NE(own.Path().find(".db.mxdb.melvox-" + std::to_string(::getpid()) + "-"), std::string::npos);
  EXPECT_EQ(RemoveDeadTempFiles(target), 1);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(living));
  EXPECT_TRUE(fs::exists(otherFile));
  EXPECT_TRUE(fs::exists(own.Path()));
}
