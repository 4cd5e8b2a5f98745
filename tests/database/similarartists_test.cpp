// The similar-artists search, the lyrics program and the CD names.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/database/cdnames.h"
#include "core/database/lyrics.h"
#include "core/database/similarartists.h"
#include "core/database/songkeys.h"
#include "dbtestutil.h"
#include "support/scopedenv.h"
#include "toolsapi/rwreg.h"

using namespace dbtest;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes and turns them into a string unchanged, so the comparisons below
// see every byte, line ends included.
std::string ReadText(const std::string& file) {
  const auto bytes = testsupport::ReadAll(file);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// "abcde" and "abcdx" differ in one letter of five and form the only scored pair. Mixed and mixed
// count as one artist with genres 3 and 5, giving the single mixed-genre line. Same, with genres
// 0, 3 and 3, gives no such line, so genre 0 does not count as a differing genre.
TEST(SimilarArtists, PairsOnceAndMixedGenres) {
  TDbFixture f;
  f.AddLoaded(Song("/m/1.mp3", "abcde", "Eins", 3));
  f.AddLoaded(Song("/m/2.mp3", "abcdx", "Zwei", 0));
  f.AddLoaded(Song("/m/3.mp3", "Mixed", "Drei", 3));
  f.AddLoaded(Song("/m/4.mp3", "mixed", "Vier", 5));  // case is ignored for the genre check
  f.AddLoaded(Song("/m/5.mp3", "Same", "Fünf", 0));
  f.AddLoaded(Song("/m/6.mp3", "Same", "Sechs", 3));
  f.AddLoaded(Song("/m/7.mp3", "Same", "Sieben", 3));
  f.AddLoaded(Song("/m/8.mp3", "Zzzzzzzzzzzz", "Acht", 1));
  // The overview list is rebuilt from the added songs before any search reads it.
  f.db->RecreateOverViewList();
  const auto lines = SimilarArtistLines(*f.db);
  // Each pair is reported once, its artists in the order they were added, so the reversed line
  // must be absent.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "80.0 - abcde - abcdx"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "80.0 - abcdx - abcde"), 0);
  int mixedLines = 0;
  // rfind with position 0 only matches at the start, so this counts the lines that begin with the
  // prefix.
  for (const auto& l : lines) mixedLines += l.rfind("!Versch. Genre! ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(mixedLines, 1);
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l == "!Versch. Genre! Mixed" || l == "!Versch. Genre! mixed"; }),
            lines.end());
  // The fast and the naive search must give the same lines in the same order.
  EXPECT_EQ(lines, SimilarArtistLinesNaive(*f.db));

  // The command writes the file into the temporary folder and opens it.
  TScopedEnv tmp("TMPDIR", f.dir.Path().string());
  std::vector<std::string> opened;
  // The opener records each path it is asked to open and reports success.
  const std::string file = SearchSimilarArtists(*f.db, [&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  EXPECT_EQ(file, f.dir.File("ArtistsSearch - Results.txt"));
  EXPECT_EQ(opened, std::vector<std::string>{file});
  std::string expected;
  // The file holds each line followed by a newline, the last one included.
  for (const auto& l : lines) expected += l + "\n";
  EXPECT_EQ(ReadText(file), expected);
}

// With no songs there is nothing to pair. One artist with genres 3 and 4 gives only the
// mixed-genre line and no pair.
TEST(SimilarArtists, FewerThanTwoArtistsGiveNoPairs) {
  TDbFixture f;
  EXPECT_TRUE(SimilarArtistLines(*f.db).empty());
  f.AddLoaded(Song("/m/1.mp3", "Solo", "Eins", 3));
  f.AddLoaded(Song("/m/2.mp3", "Solo", "Zwei", 4));
  f.db->RecreateOverViewList();
  EXPECT_EQ(SimilarArtistLines(*f.db), std::vector<std::string>{"!Versch. Genre! Solo"});
}

TEST(Lyrics, ProgramFromSettingsOrPathGetsTheArtists) {
  TDbFixture f;
  f.AddLoaded(Song("/m/1.mp3", "Queen", "Eins"));
  f.AddLoaded(Song("/m/2.mp3", "queen", "Zwei"));
  f.AddLoaded(Song("/m/3.mp3", "Tom Waits; rm -rf x", "Drei"));
  // Settings and PATH point where nothing exists, so the program cannot be found and the command
  // throws.
  TScopedEnv config("XDG_CONFIG_HOME", f.dir.File("config"));
  TScopedEnv path("PATH", f.dir.File("nothing-here"));
  try {
    DownloadLyrics(*f.db, kSelectAll);
    ADD_FAILURE() << "no program, no start";
  } catch (const EMusicDatabaseException& e) {
    EXPECT_STREQ(e.what(), "Kann das dafür benötigte Programm LyricsDownloader.exe nicht finden");
  }
  // The program writes its arguments, one per line.
  const std::string bin = f.dir.File("bin");
  const std::string out = f.dir.File("args.txt");
  fs::create_directories(bin);
  // The script writes to a ".part" file and then renames it, so args.txt only appears once
  // complete and the polling below never reads half a list.
  testsupport::WriteText(bin + "/LyricsDownloader",
                         "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + ".part'\n/bin/mv '" + out +
                             ".part' '" + out + "'\n");
  // owner_all includes the execute bit, so the script can be started.
  fs::permissions(bin + "/LyricsDownloader", fs::perms::owner_all);
  {
    TRWReg reg("LyricsDownloader");
    reg.W("Path", bin);
  }
  EXPECT_EQ(FindLyricsDownloader(), bin + "/LyricsDownloader");
  // Queen and queen are one artist, so two arguments are passed, spelled as in songs 0 and 2. The
  // artist holding a semicolon reaches the program as a single argument.
  EXPECT_EQ(DownloadLyrics(*f.db, kSelectAll), 2);
  // The program runs apart from the test, so this polls for up to 500 × 20 ms = 10 s.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadText(out), f.db->Songs(0).Artist + "\n" + f.db->Songs(2).Artist + "\n");
  // On PATH when the settings name nothing.
  {
    TRWReg reg("LyricsDownloader");
    // Deleting the setting makes the lookup fall back to PATH.
    reg.DeleteValue("Path");
  }
  TScopedEnv onPath("PATH", bin);
  EXPECT_EQ(FindLyricsDownloader(), bin + "/LyricsDownloader");
}

// Rows hold one entry per CD serial: two songs share 11111111 and one has 22222222. An unnamed CD
// shows its serial as eight hex digits.
TEST(CDNames, RowsRenameAndApply) {
  TDbFixture f;
  f.AddLoaded(Song(MakeCDKey(0x11111111, "/a.mp3"), "A", "Eins"));
  f.AddLoaded(Song(MakeCDKey(0x11111111, "/b.mp3"), "B", "Zwei"));
  f.AddLoaded(Song(MakeCDKey(0x22222222, "/c.mp3"), "C", "Drei"));
  f.db->DisplayPath(MakeCDKey(0x11111111, "/a.mp3"));
  f.db->DisplayPath(MakeCDKey(0x22222222, "/c.mp3"));
  auto rows = CDNameRows(*f.db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Name, "11111111");
  EXPECT_EQ(rows[0].Songs, 2);
  EXPECT_EQ(SerialText(rows[1].Serial), "22222222");
  // RenameCD takes either a CD song key or the serial text. An unknown serial and non-hex text are
  // refused.
  EXPECT_TRUE(RenameCD(*f.db, MakeCDKey(0x22222222, "/c.mp3"), "Best of"));
  EXPECT_TRUE(RenameCD(*f.db, "11111111", "Urlaub"));
  EXPECT_FALSE(RenameCD(*f.db, "33333333", "Niemand"));
  EXPECT_FALSE(RenameCD(*f.db, "xyz", "Niemand"));
  EXPECT_EQ(f.db->DisplayPath(MakeCDKey(0x22222222, "/c.mp3")), "Best of/c.mp3");
  rows = CDNameRows(*f.db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Name, "Best of");  // the list stays sorted by name
  // A blank name resets the CD to its serial text, which then sorts before "Urlaub".
  rows[0].Name = "  ";
  ApplyCDNames(*f.db, rows);
  EXPECT_EQ(CDNameRows(*f.db)[0].Name, "22222222");
  std::uint32_t serial = 0;
  // Hex digits of either case are accepted, but at most eight; nine are refused.
  EXPECT_TRUE(ParseSerialText("0a1B2c3D", serial));
  EXPECT_EQ(serial, 0x0A1B2C3Du);
  EXPECT_FALSE(ParseSerialText("123456789", serial));
}
