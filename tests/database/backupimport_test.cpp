// Reading songs back from a backup CD or a folder of new songs.

#include "core/database/backupimport.h"
#include "core/database/corrections.h"
#include "filltestutil.h"
#include "toolsapi/compstr.h"

using namespace filltest;
namespace fs = std::filesystem;

namespace {

// The database holds Queen (genre 8) and Metallica (genre 2), added with renaming off so their
// keys stay at the db/ paths. The source folder holds an exact copy, a near match and a song that
// matches nothing.
struct TBackupFixture : TFillFixture {
  std::string source = dir.File("backup");

  TBackupFixture() {
    db->SetRenameAndMoveMP3s(false);
    AddSong(Music("db/q.mp3"), "Queen", "Innuendo", 8);
    AddSong(Music("db/m.mp3"), "Metallica", "One", 2);
    // Renaming is switched back on so that a take-over copies into the genre folders.
    db->SetRenameAndMoveMP3s(true);
    fs::create_directories(source);
    fs::copy_file(Music("db/q.mp3"), source + "/q.mp3");                 // the same file
    WriteMp3(source + "/one.mp3", "METALLICA", "One!", 500);        // near, artist in other case
    WriteMp3(source + "/x.mp3", "Zappa", "Peaches");                      // nothing alike
  }
  void AddSong(const std::string& path, const std::string& artist, const std::string& title, int genre) {
    WriteMp3(path, artist, title);
    ASSERT_GE(db->AddMP3(path, genre), 0);
  }
};

std::vector<std::string> Captions(const TBackupImport& import) {
  std::vector<std::string> c;
  for (const auto& r : import.Rows()) c.push_back(r.Caption);
  return c;
}

}  // namespace

TEST(BackupImport, RowsWithExactNearAndNoMatches) {
  REQUIRE_LAME();
  TBackupFixture f;
  TBackupImport import(*f.db, true);
  TDbStringList files(TListOrder::loUnsorted);
  // With the last argument false, the scan lists plain paths rather than CD keys.
  f.db->ScanFolder(f.source, files, true, false);
  import.Read(f.source, files.Lines());
  ASSERT_EQ(import.Rows().size(), 3u);
  // The percentage is the similarity to the best database song; the exact copy scores 100% with
  // three stars, the near one 93% with two, and a song below the threshold gets no stars.
  EXPECT_EQ(Captions(import), (std::vector<std::string>{"(**) 093%: Metallica - One", "(***) 100%: Queen - Innuendo",
                                                        "000%: <keine mögliche Übereinstimmung>"}));
  // The genre came from the artist's songs (case ignored), and with it the artist's name.
  EXPECT_EQ(import.Rows()[0].Tag.MainGenre, 2);
  EXPECT_EQ(import.Rows()[0].Tag.Artist, "Metallica");
  EXPECT_EQ(import.Rows()[2].Tag.MainGenre, 0);
  // The Queen row carries genre 8, so its genre text is the name of the eighth genre folder.
  EXPECT_EQ(BackupGenreText(*f.db, import.Rows()[1].Tag), f.db->MP3MoveSubDirs()[8]);
  // Without the matched song's file there is no size mark.
  fs::remove(f.Music("db/m.mp3"));
  import.Rematch(import.Rows()[0]);
  // Rematch recomputes this row alone; the percentage stays at 93%.
  EXPECT_EQ(import.Rows()[0].Caption, "093%: Metallica - One");
}

TEST(BackupImport, TakeOverIntoGenreFoldersNeverOverwrites) {
  REQUIRE_LAME();
  TBackupFixture f;
  // A file already in Queen's genre folder has the same name as the incoming q.mp3.
  const std::string rock = f.dir.File("root/" + f.db->MP3MoveSubDirs()[8] + "/");
  fs::create_directories(rock);
  testsupport::WriteText(rock + "q.mp3", "schon da");
  f.db->OnBackupImport = [](TBackupImport& import) {
    EXPECT_EQ(import.Rows().size(), 3u);
    return true;
  };
  // The queued answer is for the one extended message, the change report that is counted at the
  // end.
  f.messages.AnswerExt(0);  // the change report
  EXPECT_EQ(ImportBackupCD(*f.db, false, f.source), 3);
  EXPECT_EQ(testsupport::ReadAll(rock + "q.mp3"), testsupport::Bytes({'s', 'c', 'h', 'o', 'n', ' ', 'd', 'a'}));
  // The name clash is resolved with a " (1)" suffix rather than an overwrite.
  EXPECT_TRUE(fs::exists(rock + "q (1).mp3"));
  const std::string metal = f.dir.File("root/" + f.db->MP3MoveSubDirs()[2] + "/one.mp3");
  const std::string other = f.dir.File("root/" + f.db->MP3MoveSubDirs()[0] + "/x.mp3");
  // All three copies are in the database under their new paths.
  const auto keys = f.Keys();
  EXPECT_EQ(keys.count(rock + "q (1).mp3"), 1u);
  EXPECT_EQ(keys.count(metal), 1u);
  EXPECT_EQ(keys.count(other), 1u);
  // The copy carries the adjusted artist and genre; the source is untouched.
  const int m = f.db->IndexOfFile(metal);
  ASSERT_GE(m, 0);
  EXPECT_EQ(f.db->Songs(m).Artist, "Metallica");
  EXPECT_EQ(f.db->Songs(m).MainGenre, 2);
  EXPECT_TRUE(fs::exists(f.source + "/one.mp3"));
  // No file left half-written beside the targets.
  for (const auto& e : fs::recursive_directory_iterator(f.dir.File("root")))
    EXPECT_EQ(e.path().filename().string().find(".melvox"), std::string::npos) << e.path();
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcExt).size(), 1u);
}

TEST(BackupImport, DiscardedListAddsNothingAndFailedCopyAsks) {
  REQUIRE_LAME();
  TBackupFixture f;
  // The callback returning false discards the list: nothing is imported and no target folder is
  // created.
  f.db->OnBackupImport = [](TBackupImport&) { return false; };
  EXPECT_EQ(ImportBackupCD(*f.db, true, f.source), 0);
  EXPECT_FALSE(fs::exists(f.dir.File("root")));
  // A file that vanished before the take-over: the user is asked; "no" ends it.
  f.db->OnBackupImport = [&](TBackupImport& import) {
    // The file is removed inside the callback, after the list was read but before any copying
    // starts.
    fs::remove(f.source + "/one.mp3");
    EXPECT_EQ(import.Rows().size(), 3u);
    return true;
  };
  f.messages.AnswerWarn(false);
  f.messages.AnswerExt(0);
  // Answering "no" to the copy warning ends the import with 0 songs taken over.
  EXPECT_EQ(ImportBackupCD(*f.db, true, f.source), 0);
  const auto warns = f.messages.Texts(TMessageCallKind::mcWarn);
  ASSERT_EQ(warns.size(), 1u);
  EXPECT_EQ(warns[0], "Die Datei " + f.source + "/one.mp3 konnte nicht nach " +
                          f.dir.File("root/" + f.db->MP3MoveSubDirs()[2] + "/one.mp3") +
                          " kopiert werden. Trotzdem fortfahren?");
}

TEST(BackupImport, CorrectionsFileRoundTripAndApply) {
  REQUIRE_LAME();
  TBackupFixture f;
  // Two entries set the artist, title and genre; the entry with true removes its song's row,
  // leaving two rows.
  const std::vector<TCorrection> entries = {{"x.mp3", false, "Frank Zappa", "Peaches en Regalia", 5},
                                            {"one.mp3", true, "", "", 0},
                                            {"q.mp3", false, "Queen", "Innuendo", 8}};
  const std::string text = FormatCorrections(entries);
  std::vector<TCorrection> back;
  std::string error;
  ASSERT_TRUE(ParseCorrections(text, back, error)) << error;
  // Formatting and parsing again must give back the same entries, field for field.
  EXPECT_EQ(back, entries);
  const std::string file = f.dir.File("_Corrections.txt");
  testsupport::WriteText(file, text);

  TBackupImport import(*f.db, false);
  import.Read(f.source, {f.source + "/one.mp3", f.source + "/q.mp3", f.source + "/x.mp3"});
  // The return value is 3, one for each entry applied.
  EXPECT_EQ(import.ApplyCorrections(file), 3);
  ASSERT_EQ(import.Rows().size(), 2u);
  EXPECT_EQ(import.Rows()[0].Caption, "(***) 100%: Queen - Innuendo");
  EXPECT_EQ(import.Rows()[1].Tag.Artist, "Frank Zappa");
  EXPECT_EQ(import.Rows()[1].Tag.MainGenre, 5);

  // Not a corrections file, a genre out of range, a line too long: refused.
  for (const std::string& bad :
       {std::string("x.mp3\tA\tB\t1\n"), std::string(kCorrectionsMagic) + "\nx.mp3\tA\tB\t300\n",
        std::string(kCorrectionsMagic) + "\nx.mp3\tA\tB\n", std::string(kCorrectionsMagic) + "\na/x.mp3\t-\n",
        std::string(kCorrectionsMagic) + "\n" + std::string(kMaxCorrectionsLine + 1, 'a') + "\t-\n"}) {
    // The bad cases are, in order: no magic first line, genre 300, a missing genre field, a name
    // with a folder part, and a line one character over kMaxCorrectionsLine.
    EXPECT_FALSE(ParseCorrections(bad, back, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  testsupport::WriteText(file, "kaputt");
  // For a file without the magic line, ApplyCorrections throws rather than returning a count.
  EXPECT_THROW(import.ApplyCorrections(file), EMusicDatabaseException);
}

TEST(BackupImport, PrunedMatcherAgreesWithComparingAll) {
  // Texts of many lengths, with ties and near misses around 70.
  std::vector<std::string> texts;
  // The words pair up into 100 texts, to which the duplicate below is added, giving 101.
  const char* words[] = {"queen", "queens", "abba", "abbey", "the who", "who", "t. rex", "trex", "yes", "no"};
  for (const char* a : words)
    for (const char* t : words) texts.push_back(std::string(a) + " - " + t);
  texts.push_back("queen - abba");  // a duplicate: the first one wins
  const TBackupMatcher matcher(texts);
  for (const auto& probe : std::vector<std::string>{"queen - abba", "queen - abb", "abbey - the who", "x",
                                                     "the who - trex!", "no - yes", "yes - no", ""}) {
    double fast = 0, naive = 0;
    // The pruned search must choose the same index as comparing against every text, including for
    // the empty probe.
    EXPECT_EQ(matcher.Best(probe, fast), matcher.BestNaive(probe, naive)) << probe;
    // Scores are compared only where the best match reaches the threshold; below it only the
    // chosen index must agree.
    if (naive >= kBackupMatchThreshold) {
      EXPECT_EQ(fast, naive) << probe;
    }
  }
}
