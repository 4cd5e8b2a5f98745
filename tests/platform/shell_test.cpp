// Starting a helper program on its own: it runs although nobody waits for it,
// and a program that cannot be executed is reported.

#include "platform/shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/testfiles.h"

TEST(StartDetached, RunsTheProgramOnItsOwnAndSaysWhenItCannot) {
  testsupport::TempDir dir;
  const std::string mark = dir.File("lief");
  ASSERT_TRUE(StartDetached("sh", {"-c", "echo da > \"$0\"", mark}));
  // The program is not waited for: wait for its trace (generously, the machine may be busy).
  for (int i = 0; i < 6000 && !std::filesystem::exists(mark); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(mark));

  EXPECT_FALSE(StartDetached(dir.File("fehlt"), {}));
  EXPECT_FALSE(StartDetached("melvox-kein-solches-programm", {}));
  testsupport::WriteText(dir.File("text"), "kein Programm");
  EXPECT_FALSE(StartDetached(dir.File("text"), {}));
}
