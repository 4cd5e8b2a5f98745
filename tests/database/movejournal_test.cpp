// Renames by the name pattern and a crash before or after the database is
// saved: the next start makes the saved database and the disk agree.

#include <unistd.h>

#include "core/database/writegroups.h"
#include "filltestutil.h"

using namespace filltest;
namespace fs = std::filesystem;

TEST(MoveJournal, CrashBeforeTheSaveMovesBackAfterItKeepsTheNewName) {
  REQUIRE_LAME();
  for (const bool savedAfterMove : {false, true}) {
    TFillFixture f;
    const std::string dbFile = f.dir.File("data/db.mxdb");
    fs::create_directories(f.dir.File("data"));
    f.db->SetFileName(dbFile);
    const std::string old = f.Music("x/track01.mp3"), renamed = f.Music("x/Queen - Bohemian Rhapsody.mp3");
    WriteMp3(old, "Queen", "Innuendo");
    f.db->SetRenameAndMoveMP3s(false);
    ASSERT_GE(f.db->AddMP3(old), 0);
    f.db->SetRenameAndMoveMP3s(true);
    ASSERT_TRUE(f.db->SaveToFile("", false, false));

    TID3Tag t = f.db->Songs(0);
    t.Title = "Bohemian Rhapsody";
    f.db->UpdateMP3(t.FileName, 0, true, t);
    ASSERT_TRUE(fs::exists(renamed));
    const std::string journal = f.dir.File("data/melvox-moves-" + std::to_string(::getpid()) + ".journal");
    ASSERT_TRUE(fs::exists(journal));
    if (savedAfterMove) {
      // Killed after the save, before the journal went.
      const auto copy = testsupport::ReadAll(journal);
      ASSERT_TRUE(f.db->SaveToFile("", false, false));
      EXPECT_FALSE(fs::exists(journal));
      testsupport::WriteAll(journal, copy);
    }
    f.db.reset();  // the process ends without another save

    EXPECT_EQ(RecoverUnfinishedWrites(dbFile), savedAfterMove ? "Unterbrochene Schreibvorgänge gefunden: 0 Dateien wiederhergestellt."
                                                              : "Unterbrochene Schreibvorgänge gefunden: 1 Datei wiederhergestellt.");
    EXPECT_FALSE(fs::exists(journal));
    TMusicDatabase reloaded(nullptr, f.runtime, f.messages);
    ASSERT_TRUE(reloaded.LoadFromFile(dbFile));
    ASSERT_EQ(reloaded.Count(), 1);
    EXPECT_TRUE(fs::exists(reloaded.Songs(0).FileName)) << savedAfterMove;
    EXPECT_EQ(reloaded.Songs(0).FileName, savedAfterMove ? renamed : old);
    EXPECT_EQ(RecoverUnfinishedWrites(dbFile), "");
  }
}
