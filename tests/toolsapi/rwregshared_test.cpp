// A settings file shared by several programs: each write changes only what the
// writing object changed, under the file's lock.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "support/testfiles.h"
#include "toolsapi/rwreg.h"

namespace {

constexpr const char* kKey = "\\Software\\Zub\\Melvox3";

int ExitStatus(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(RWRegShared, TwoProcessesWritingTheirOwnValuesKeepEachOthers) {
  testsupport::TempDir dir(testsupport::MemoryFolder());
  const std::string file = dir.File("Zub/Melvox3.conf");
  {
    TRWReg seed(kKey, file);
    seed.W("Shared", std::int32_t{7});
  }
  constexpr int kValues = 200;
  std::vector<pid_t> writers;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      try {
        // One object for the whole run, as a program holds its settings.
        TRWReg reg(kKey, file);
        const std::string prefix = "P" + std::to_string(p) + "_";
        for (int i = 1; i <= kValues; ++i) {
          reg.W(prefix + std::to_string(i), std::int32_t{i});
          reg.W(prefix + "Last", std::int32_t{i});
        }
        reg.BeginUpdate();
        for (int i = 0; i < 20; ++i) reg.W(prefix + "Batch" + std::to_string(i), std::string("b"));
        reg.W("Shared", std::int32_t{7});  // unchanged: not this program's change
        reg.EndUpdate();
      } catch (...) {
        _exit(1);
      }
      _exit(0);
    }
    writers.push_back(pid);
  }
  for (pid_t w : writers) EXPECT_EQ(ExitStatus(w), 0);
  TRWReg check(kKey, file);
  EXPECT_EQ(check.ValueNames().size(), 2u * (kValues + 1 + 20) + 1);
  for (int p = 0; p < 2; ++p) {
    const std::string prefix = "P" + std::to_string(p) + "_";
    EXPECT_EQ(check.R2(prefix + "Last", std::int32_t{0}), kValues);
    for (int i = 1; i <= kValues; ++i) EXPECT_EQ(check.R2(prefix + std::to_string(i), std::int32_t{0}), i);
    EXPECT_TRUE(check.ValueExists(prefix + "Batch19"));
  }
}

TEST(RWRegShared, OnlyChangedValuesReplaceAnotherProgramsWrites) {
  testsupport::TempDir dir;
  const std::string file = dir.File("Melvox3.conf");
  TRWReg manager(kKey, file);
  manager.BeginUpdate();
  manager.W("AutoSave", std::int32_t{0});
  manager.W("Scan", false);
  manager.W("Old", std::string("x"));
  manager.EndUpdate();

  TRWReg player(kKey, file);
  player.W("AutoSave", std::int32_t{60000});
  player.W("Volume", std::int32_t{80});

  // The manager writes back what it read for AutoSave and changes Scan: the
  // player's AutoSave and Volume stay, and the manager sees them now.
  manager.BeginUpdate();
  manager.W("AutoSave", std::int32_t{0});
  manager.W("Scan", true);
  manager.DeleteValue("Old");
  manager.EndUpdate();
  TRWReg check(kKey, file);
  EXPECT_EQ(check.R2("AutoSave", std::int32_t{-5}), 60000);
  EXPECT_EQ(check.R2("Volume", std::int32_t{-5}), 80);
  EXPECT_TRUE(check.R2("Scan", false));
  EXPECT_FALSE(check.ValueExists("Old"));
  EXPECT_EQ(manager.R2("Volume", std::int32_t{-5}), 80);

  // A value the manager really changes is its change, over the player's.
  manager.W("AutoSave", std::int32_t{1000});
  EXPECT_EQ(TRWReg(kKey, file).R2("AutoSave", std::int32_t{-5}), 1000);

  // Clear replaces the whole key.
  player.Clear();
  EXPECT_TRUE(TRWReg(kKey, file).ValueNames().empty());
}
