// One database file, several programs: saves from concurrent processes, a file
// replaced behind the database's back, and saves killed half-way.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "dbtestutil.h"
#include "platform/filelock.h"
#include "toolsapi/changedfile.h"

using namespace dbtest;
namespace fs = std::filesystem;

namespace {

// Forks a child that runs `body` and leaves with its return value as the exit code, or 99 if it
// throws. _exit skips the destructors and exit handlers of the copied test process, so the child
// never runs the parent's cleanup. The parent sees only the low 8 bits of the code.
pid_t Spawn(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int rc = 99;
    try {
      rc = body();
    } catch (...) {
    }
    _exit(rc);
  }
  return pid;
}

// Reaps the child; a child ended by a signal, such as SIGKILL, gives -1.
int ExitStatus(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Key(1, "7") is "/p1/7", so each process has its own keys and writers never touch each other's
// songs.
std::string Key(int process, const std::string& what) { return "/p" + std::to_string(process) + "/" + what; }

// One round of a writer: bump its counter song (PlayCount), add song i, remove
// song i-2 and retitle song i-1, each only as far as the loaded state allows.
void ChangeAsWriter(TMusicDatabase& db, int process, int i) {
  const int counter = db.IndexOfFile(Key(process, "count"));
  if (counter >= 0) {
    TID3Tag tag = db.Songs(counter);
    ++tag.PlayCount;
    db.ChangeSong(counter, tag);
  }
  // After round i a writer holds its counter, song i, and song i-1 titled "t" plus i, since song
  // i-2 is gone; that leaves 3 songs per writer at the end.
  db.AddSong(Key(process, std::to_string(i)), Song(Key(process, std::to_string(i)), "A", "neu"), false, true);
  if (const int old = db.IndexOfFile(Key(process, std::to_string(i - 2))); old >= 0) db.RemoveSong(old);
  if (const int prev = db.IndexOfFile(Key(process, std::to_string(i - 1))); prev >= 0) {
    TID3Tag tag = db.Songs(prev);
    tag.Title = "t" + std::to_string(i);
    db.ChangeSong(prev, tag);
  }
}

// Lists the names directly in `folder` that contain ".melvox-"; the tests expect none once the
// saves are done.
std::vector<std::string> LeftoverNewFiles(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find(".melvox-") != std::string::npos) found.push_back(e.path().string());
  return found;
}

// Starts the shared file with one counter song per writer, whose play count the writers raise.
struct TSharedDb : TDbFixture {
  testsupport::TempDir memory{testsupport::MemoryFolder()};
  std::string file = memory.File("shared.mxdb");
  explicit TSharedDb(int processes) {
    for (int p = 0; p < processes; ++p) AddLoaded(Song(Key(p, "count"), "Z", "Zähler"));
    EXPECT_TRUE(db->SaveToFile(file));
  }
};

}  // namespace

// Each round takes the lock before loading and keeps it through the save, so no writer loads a
// file the other is about to replace. Every save must then land in the file itself, never in a
// side copy.
TEST(SharedDatabase, WritersHoldingTheLockNeverLoseAChange) {
  TSharedDb f(2);
  constexpr int kRounds = 1000;
  std::vector<pid_t> writers;
  for (int p = 0; p < 2; ++p) {
    writers.push_back(Spawn([&, p] {
      TTestRuntime runtime;
      TScriptedMessages messages;
      TMusicDatabase db(nullptr, runtime, messages);
      int failed = 0;
      for (int i = 1; i <= kRounds; ++i) {
        TFileLock lock(TFileLock::LockFileFor(f.file), "writer");
        if (!lock.Lock(-1) || !db.LoadFromFile(f.file)) return 3;
        ChangeAsWriter(db, p, i);
        if (!db.SaveToFile(f.file) || db.LastSaveWentToCopy()) ++failed;
      }
      return failed == 0 ? 0 : 1;
    }));
  }
  for (pid_t w : writers) EXPECT_EQ(ExitStatus(w), 0);
  TDbFixture g;
  ASSERT_TRUE(g.db->LoadFromFile(f.file));
  // 2 writers times 3 songs each: the counter, song kRounds-1 and song kRounds.
  EXPECT_EQ(g.db->Count(), 2 * 3);
  for (int p = 0; p < 2; ++p) {
    const int counter = g.db->IndexOfFile(Key(p, "count"));
    ASSERT_GE(counter, 0);
    EXPECT_EQ(g.db->Songs(counter).PlayCount, static_cast<std::uint32_t>(kRounds));
    const int prev = g.db->IndexOfFile(Key(p, std::to_string(kRounds - 1)));
    ASSERT_GE(prev, 0);
    EXPECT_EQ(g.db->Songs(prev).Title, "t" + std::to_string(kRounds));
    EXPECT_GE(g.db->IndexOfFile(Key(p, std::to_string(kRounds))), 0);
  }
  EXPECT_TRUE(LeftoverNewFiles(f.memory.Path()).empty());
}

TEST(SharedDatabase, UnlockedLoadsSaveToACopyInsteadOfOverwriting) {
  // Each writer loads without the lock; its save, which takes the lock, finds
  // the other's save on disk now and then. A save reported as done must be in
  // the file: each writer's counter equals its number of saves to the file.
  TSharedDb f(2);
  constexpr int kRounds = 150;
  std::vector<pid_t> writers;
  for (int p = 0; p < 2; ++p) {
    writers.push_back(Spawn([&, p] {
      TTestRuntime runtime;
      TScriptedMessages messages;
      TMusicDatabase db(nullptr, runtime, messages);
      int copies = 0;
      for (int i = 1; i <= kRounds; ++i) {
        if (!db.LoadFromFile(f.file)) return 250;
        ChangeAsWriter(db, p, i);
        // The answer is queued only if nothing is pending. A save that asks uses it up, so one
        // pending answer afterwards means no question was asked.
        if (messages.PendingAnswers() == 0) messages.AnswerExt(0);  // keep the other's file
        if (!db.SaveToFile(f.file)) return 251;
        if (db.LastSaveWentToCopy()) {
          ++copies;
          if (!fs::exists(db.LastSideCopy())) return 252;
        } else if (messages.PendingAnswers() != 1) {
          return 253;  // asked although the file was the loaded one
        }
      }
      // Returns the number of copies, at most 150, which fits the exit code. The error codes 250
      // to 253 lie above kRounds and fail ASSERT_LE below.
      return copies;
    }));
  }
  std::vector<int> copies;
  for (pid_t w : writers) copies.push_back(ExitStatus(w));
  TDbFixture g;
  ASSERT_TRUE(g.db->LoadFromFile(f.file));
  for (int p = 0; p < 2; ++p) {
    ASSERT_GE(copies[static_cast<std::size_t>(p)], 0);
    ASSERT_LE(copies[static_cast<std::size_t>(p)], kRounds);
    const int counter = g.db->IndexOfFile(Key(p, "count"));
    ASSERT_GE(counter, 0);
    // Each round loads the file anew, so a save that went to a copy loses that round's bump: with
    // 150 rounds and 12 copies, the counter reads 138.
    EXPECT_EQ(g.db->Songs(counter).PlayCount, static_cast<std::uint32_t>(kRounds - copies[static_cast<std::size_t>(p)]));
  }
}

// With the first button, the first save after the swap keeps the restored file and writes a side
// copy holding a and c.
TEST(SharedDatabase, FileReplacedOnDiskKeepsItAndSavesACopy) {
  TDbFixture f;
  const std::string file = f.dir.File("db.mxdb");
  f.AddLoaded(Song("/m/a.mp3", "A", "a"));
  ASSERT_TRUE(f.db->SaveToFile(file));
  // The user restores another database under the same name.
  TDbFixture other;
  other.AddLoaded(Song("/m/b.mp3", "B", "b"));
  ASSERT_TRUE(other.db->SaveToFile(f.dir.File("restored.mxdb")));
  fs::rename(f.dir.File("restored.mxdb"), file);
  const auto restored = testsupport::ReadAll(file);

  f.AddLoaded(Song("/m/c.mp3", "C", "c"));
  f.messages.AnswerExt(0);
  ASSERT_TRUE(f.db->SaveToFile());
  EXPECT_TRUE(f.db->LastSaveWentToCopy());
  EXPECT_EQ(testsupport::ReadAll(file), restored);
  const std::string copy = f.db->LastSideCopy();
  EXPECT_NE(copy.find("db (Kopie "), std::string::npos);
  EXPECT_EQ(f.messages.Calls().back().options, (std::vector<std::string>{kKeepAsCopyButton, kReplaceFileButton}));
  EXPECT_NE(f.messages.Calls().back().text.find(file), std::string::npos);
  TDbFixture check;
  ASSERT_TRUE(check.db->LoadFromFile(copy));
  EXPECT_EQ(check.db->Count(), 2);
  // The database still names the original file, not the copy.
  EXPECT_EQ(f.db->FileName(), file);

  // Saved again: still not over the restored file; this time the user lets it
  // replace the file, and the restored one is kept as the copy.
  f.AddLoaded(Song("/m/d.mp3", "D", "d"));
  // The second button replaces the file, and the restored contents move to the side copy; the file
  // now holds a, c and d.
  f.messages.AnswerExt(1);
  ASSERT_TRUE(f.db->SaveToFile());
  EXPECT_FALSE(f.db->LastSaveWentToCopy());
  EXPECT_EQ(testsupport::ReadAll(f.db->LastSideCopy()), restored);
  ASSERT_TRUE(check.db->LoadFromFile(file));
  EXPECT_EQ(check.db->Count(), 3);
  // From now on the file is ours again: no question.
  const std::size_t asked = f.messages.Calls().size();
  ASSERT_TRUE(f.db->SaveToFile());
  EXPECT_EQ(f.messages.Calls().size(), asked);
  EXPECT_TRUE(f.db->LastSideCopy().empty());
  // A file deleted meanwhile holds nothing to keep: written again unasked.
  fs::remove(file);
  ASSERT_TRUE(f.db->SaveToFile());
  EXPECT_FALSE(f.db->LastSaveWentToCopy());
  EXPECT_TRUE(fs::exists(file));
}

// The identity is taken while no file exists. A file that appears afterwards counts as foreign, so
// the save asks, and with the first button it writes a side copy.
TEST(SharedDatabase, NewDatabaseDoesNotOverwriteAFileThatAppeared) {
  TDbFixture f;
  const std::string file = f.dir.File("new.mxdb");
  f.db->SetFileName(file);
  f.db->TakeFileIdentity();
  testsupport::WriteText(file, "another program's file");
  f.AddLoaded(Song("/m/a.mp3", "A", "a"));
  f.messages.AnswerExt(0);
  ASSERT_TRUE(f.db->SaveToFile());
  const auto kept = testsupport::ReadAll(file);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "another program's file");
  EXPECT_TRUE(fs::exists(f.db->LastSideCopy()));
}

// A child takes the save lock under the holder name "Melvox" and writes one byte to the pipe once
// it has it; pause keeps it holding the lock until it is killed.
TEST(SharedDatabase, ASaveHeldElsewhereIsRefusedWithTheHolder) {
  TDbFixture f;
  const std::string file = f.dir.File("db.mxdb");
  f.AddLoaded(Song("/m/a.mp3", "A", "a"));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = Spawn([&] {
    TFileLock lock(TFileLock::LockFileFor(file), "Melvox");
    if (!lock.TryLock()) return 1;
    if (::write(ready[1], "y", 1) != 1) return 2;
    ::pause();
    return 0;
  });
  char c = 0;
  // Blocks until the child holds the lock, so the save below is sure to meet it.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  // With a save lock wait of 200, the save gives up, throws with the holder's name and creates no
  // file.
  f.db->SetSaveLockWait(200);
  try {
    f.db->SaveToFile(file);
    ADD_FAILURE() << "saved under another program's lock";
  } catch (const EMusicDatabaseException& e) {
    EXPECT_NE(std::string(e.what()).find("wird gerade von einem anderen Programm (Melvox) benutzt"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(file));
  ::kill(holder, SIGKILL);
  ExitStatus(holder);
  ::close(ready[0]);
  ::close(ready[1]);
  // After the holder is killed and reaped, the same save succeeds.
  EXPECT_TRUE(f.db->SaveToFile(file));
}

// 3000 songs make each save long enough to be killed part-way, and the fixed seed repeats the kill
// times of 0 to 60 ms after the child starts.
TEST(SharedDatabase, KilledSavesLeaveTheOldOrTheNewFile) {
  TDbFixture f;
  const std::string file = f.dir.File("db.mxdb");
  constexpr int kSongs = 3000;
  for (int i = 0; i < kSongs; ++i) f.AddLoaded(Song("/m/" + std::to_string(i) + ".mp3", "Artist " + std::to_string(i % 97), "Titel"));
  ASSERT_TRUE(f.db->SaveToFile(file));
  std::mt19937 random(12345);
  for (int round = 0; round < 12; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child works on its forked copy of f.db, so the parent's database keeps the 3000 songs.
    const pid_t saver = Spawn([&] {
      // Alternates between the songs as they are and one more, saving without end.
      bool extra = false;
      if (::write(ready[1], "y", 1) != 1) return 2;
      for (;;) {
        if (extra) f.db->RemoveSong(f.db->IndexOfFile("/m/extra.mp3"));
        else f.db->AddSong("/m/extra.mp3", Song("/m/extra.mp3", "X", "x"), false, true);
        extra = !extra;
        // Loops until SIGKILL; whatever moment the kill hits, the file must load with 3000 or 3001
        // songs.
        f.db->SaveToFile(file);
      }
    });
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 60000)(random));
    ::kill(saver, SIGKILL);
    ExitStatus(saver);
    TDbFixture check;
    ASSERT_TRUE(check.db->LoadFromFile(file)) << "round " << round;
    EXPECT_TRUE(check.db->Count() == kSongs || check.db->Count() == kSongs + 1) << check.db->Count();
  }
  // The next save clears whatever the killed savers left.
  ASSERT_TRUE(f.db->LoadFromFile(file));
  // A save from the parent must remove the ".melvox-" files that the killed children left.
  ASSERT_TRUE(f.db->SaveToFile(file));
  EXPECT_TRUE(LeftoverNewFiles(f.dir.Path()).empty());
}
