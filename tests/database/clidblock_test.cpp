// melvox-cli db while another program holds the database: write commands are
// refused or wait, read commands go on.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "dbtestutil.h"
#include "platform/filelock.h"

using namespace dbtest;
using testsupport::Run;
using testsupport::ShellQuote;

namespace {

// Keeps the database in its own data folder and routes config, data and temp folders into the test
// folder. stdin is /dev/null, so no confirmation question can be answered.
struct TLockedCli : TDbFixture {
  std::string file = dir.File("data/cli.mxdb");
  TLockedCli() {
    std::filesystem::create_directories(dir.File("data"));
    AddLoaded(Song("/m/a.mp3", "ABBA", "Waterloo"));
    AddLoaded(Song("/m/b.mp3", "Queen", "Innuendo"));
    EXPECT_TRUE(db->SaveToFile(file));
  }
  int Cli(const std::string& args, std::string& out) {
    const std::string env = "XDG_CONFIG_HOME=" + ShellQuote(dir.File("cfg")) + " XDG_DATA_HOME=" +
                            ShellQuote(dir.File("share")) + " TMPDIR=" + ShellQuote(dir.File("data")) + " ";
    return Run(env + MELVOX_CLI_PATH + " db --db " + ShellQuote(file) + " " + args + " 2>&1 </dev/null", &out);
  }
  // SongsInFile loads the file into a fresh fixture, which shows what was really saved rather than
  // what a CLI run printed.
  int SongsInFile() {
    TDbFixture g;
    EXPECT_TRUE(g.db->LoadFromFile(file));
    return g.db->Count();
  }
};

// Another program holding the lock: it takes it, says so through a pipe and
// holds it until Release (it is killed, as a crash would end it).
class THolder {
public:
  // Forks a child that takes the lock for the data file under the given holder name and writes 'y'
  // or 'n' to the pipe. The parent blocks on that read, so the lock is held when the constructor
  // returns.
  THolder(const std::string& dataFile, const std::string& name) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      TFileLock lock(TFileLock::LockFileFor(dataFile), name);
      const char ok = lock.TryLock() ? 'y' : 'n';
      if (::write(ready[1], &ok, 1) != 1) _exit(2);
      // The child never returns into the test code. Only the SIGKILL in Release ends it.
      for (;;) ::pause();
    }
    char ok = 0;
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~THolder() { Release(); }
  // Reaps the child and sets pid_ to -1, so a second call (such as from the destructor) does
  // nothing. The lock is never released in an orderly way.
  void Release() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // A copy would kill and wait for the same child twice.
  THolder(const THolder&) = delete;
  THolder& operator=(const THolder&) = delete;

private:
  pid_t pid_ = -1;
};

}  // namespace

TEST(CliDbLock, WriteCommandsAreRefusedWhileTheManagerHoldsTheDatabase) {
  TLockedCli f;
  const auto before = testsupport::ReadAll(f.file);
  std::string out;
  {
    THolder manager(f.file, "Melvox");
    // Every write command exits 1 and names the holder, including one with a short --wait that
    // runs out.
    for (const std::string command : {"--yes remove /m/a.mp3", "set-tag /m/a.mp3 Title=Neu", "update",
                                      "--wait 0.2 remove /m/a.mp3"}) {
      EXPECT_EQ(f.Cli(command, out), 1) << command;
      EXPECT_NE(out.find("Die Datenbank " + f.file + " wird gerade von einem anderen Programm (Melvox) benutzt."),
                std::string::npos)
          << out;
    }
    // out now holds the last command's output, the one with --wait, which also says the command
    // was not run.
    EXPECT_NE(out.find("Der Befehl wurde nicht ausgeführt."), std::string::npos) << out;
    EXPECT_EQ(testsupport::ReadAll(f.file), before);
    // Reading needs no lock.
    ASSERT_EQ(f.Cli("info", out), 0) << out;
    // Only the start of the info output is checked: both songs are still there.
    EXPECT_EQ(out.rfind("Songs: 2\n", 0), 0u) << out;
    ASSERT_EQ(f.Cli("search queen", out), 0) << out;
  }
  // A holder that is gone is named by nobody, and its lock is free.
  ASSERT_EQ(f.Cli("--yes remove /m/a.mp3", out), 0) << out;
  EXPECT_EQ(f.SongsInFile(), 1);
}

TEST(CliDbLock, WaitTakesTheLockWhenTheOtherWriterIsDone) {
  TLockedCli f;
  std::string out;
  THolder cli(f.file, "melvox-cli");
  EXPECT_EQ(f.Cli("--yes remove /m/a.mp3", out), 1);
  EXPECT_NE(out.find("(melvox-cli) benutzt"), std::string::npos) << out;
  // Without --wait, the refusal points to the --wait option.
  EXPECT_NE(out.find("--wait SEKUNDEN"), std::string::npos) << out;
  EXPECT_EQ(f.SongsInFile(), 2);
  int rc = -1;
  std::string waited;
  // The waiting command runs on a thread. After 500 ms the holder is killed, and the command must
  // then take the lock within its 120 s and remove the song.
  std::thread run([&] { rc = f.Cli("--yes --wait 120 remove /m/a.mp3", waited); });
  ::usleep(500000);
  cli.Release();
  run.join();
  ASSERT_EQ(rc, 0) << waited;
  EXPECT_EQ(f.SongsInFile(), 1);
  // A --wait value that is not a number is a usage error.
  EXPECT_EQ(f.Cli("--wait viel info", out), 2);
}
