// melvox-cli db end to end, on a database written by the tests.

#include <gtest/gtest.h>

#include "dbtestutil.h"

using namespace dbtest;
using testsupport::Run;
using testsupport::ShellQuote;

namespace {

// Loads three songs, rebuilds the overview lists and saves to a file in the test folder, so the
// CLI reads counts and overviews from disk. c.mp3 has an album but no year; a.mp3 and b.mp3 have
// years and no album.
struct TCliFixture : TDbFixture {
  std::string file = dir.File("cli.mxdb");
  TCliFixture() {
    auto a = Song("/m/Rock/b.mp3", "Queen", "Bohemian Rhapsody", 8, 355);
    a.Year = "1975";
    auto b = Song("/m/Pop/a.mp3", "ABBA", "Waterloo", 8, 170);
    b.Year = "1974";
    auto c = Song("/m/Rock/c.mp3", "Queen", "Innuendo", 13, 390);
    c.Album = "Innuendo";
    AddLoaded(a);
    AddLoaded(b);
    AddLoaded(c);
    db->RecreateOverViewList();
    EXPECT_TRUE(db->SaveToFile(file));
  }
  // Runs the CLI through the shell with the database path quoted and stderr merged into out, and
  // returns the exit code. Tests compare out exactly, so a message on either stream changes the
  // result.
  int Cli(const std::string& args, std::string& out) {
    return Run(std::string(MELVOX_CLI_PATH) + " db --db " + ShellQuote(file) + " " + args + " 2>&1", &out);
  }
};

}  // namespace

// Exit code 0 means success and 2 an unknown sort key; the message names the rejected key.
TEST(CliDb, InfoListAndSortKeys) {
  TCliFixture f;
  std::string out;
  ASSERT_EQ(f.Cli("info", out), 0) << out;
  EXPECT_EQ(out, "Songs: 3\nArtists: 2\nAlben: 2\nDateiversion: 2.0\n");
  ASSERT_EQ(f.Cli("list --sort Titel", out), 0) << out;
  // By title, Bohemian Rhapsody comes before Innuendo and Waterloo, whatever the folder or artist.
  EXPECT_EQ(out, "/m/Rock/b.mp3\tQueen - Bohemian Rhapsody\n/m/Rock/c.mp3\tQueen - Innuendo\n"
                 "/m/Pop/a.mp3\tABBA - Waterloo\n");
  // Lengths 390, 355 and 170 s print as 6:30, 5:55 and 2:50, longest first with --backwards. c.mp3
  // has no year and prints 0.
  ASSERT_EQ(f.Cli("list --sort stLength --backwards --format '%YEAR%|%LENGTHF%'", out), 0) << out;
  EXPECT_EQ(out, "/m/Rock/c.mp3\t0|6:30\n/m/Rock/b.mp3\t1975|5:55\n/m/Pop/a.mp3\t1974|2:50\n");
  // Only the first path is checked: c.mp3, the song without a year, comes first when sorting by
  // year.
  ASSERT_EQ(f.Cli("list --sort Jahr --sub-sort Pfad", out), 0) << out;
  EXPECT_EQ(out.substr(0, out.find('\t')), "/m/Rock/c.mp3");
  EXPECT_EQ(f.Cli("list --sort Farbe", out), 2);
  EXPECT_NE(out.find("Unbekannter Sortierschlüssel: Farbe"), std::string::npos);
}

TEST(CliDb, SearchFilterAndOverview) {
  TCliFixture f;
  std::string out;
  ASSERT_EQ(f.Cli("search queen", out), 0) << out;
  EXPECT_EQ(out, "/m/Rock/b.mp3\tQueen - Bohemian Rhapsody\n/m/Rock/c.mp3\tQueen - Innuendo\n");
  // No match is not an error: exit 0 with a message.
  ASSERT_EQ(f.Cli("search nichts", out), 0);
  EXPECT_EQ(out, "Keine Übereinstimmungen gefunden.\n");
  // The filter is given in upper case and still returns the two songs under /m/Rock/.
  ASSERT_EQ(f.Cli("filter ROCK", out), 0);
  EXPECT_EQ(out, "/m/Rock/b.mp3\n/m/Rock/c.mp3\n");
  ASSERT_EQ(f.Cli("overview artists", out), 0);
  EXPECT_EQ(out, "ABBA\t1\nQueen\t2\n");
  ASSERT_EQ(f.Cli("overview years", out), 0);
  // c.mp3 has no year and is counted as unknown; 1974 and 1975 share one decade group.
  EXPECT_EQ(out, "Unbekannt\t1\nIn den 70ern\t2\n");
  ASSERT_EQ(f.Cli("overview genres", out), 0);
  EXPECT_NE(out.find("\t2\n"), std::string::npos);
}

// A path that cannot be opened and a file without the database magic both exit with 1, each with
// its own message.
TEST(CliDb, MissingOrBrokenDatabase) {
  TCliFixture f;
  std::string out;
  EXPECT_EQ(testsupport::Run(std::string(MELVOX_CLI_PATH) + " db --db /nonexistent/x.mxdb info 2>&1", &out), 1);
  EXPECT_NE(out.find("Die Datenbank konnte nicht geöffnet werden"), std::string::npos);
  testsupport::WriteText(f.file, "kein MXDB");
  EXPECT_EQ(f.Cli("info", out), 1);
  EXPECT_NE(out.find("Dies ist keine gültige Datenbank."), std::string::npos);
}

// Adds a near copy of b.mp3 that differs in case, one letter and length, and an exact copy of
// a.mp3 in other case. Columns are similarity, the lowercased texts and lengths of both songs,
// then both paths. 59 s prints as "59 s" and 3725 s as 1:02:05.
TEST(CliDb, Duplicates) {
  TCliFixture f;
  f.AddLoaded(Song("/m/Rock/d.mp3", "queen", "Bohemian Rapsody", 8, 59));
  f.AddLoaded(Song("/m/Pop/e.mp3", "Abba", "Waterloo", 8, 3725));
  ASSERT_TRUE(f.db->SaveToFile(f.file));
  std::string out;
  ASSERT_EQ(f.Cli("duplicates", out), 0) << out;
  // Song 1 is the lower index ("Rapsody" sorts before "Rhapsody").
  EXPECT_EQ(out, " 96.0\tqueen - bohemian rapsody\t59 s\tqueen - bohemian rhapsody\t5:55\t/m/Rock/d.mp3\t/m/Rock/b.mp3\n"
                 "100%\tabba - waterloo\t2:50\tabba - waterloo\t1:02:05\t/m/Pop/a.mp3\t/m/Pop/e.mp3\n");
  // One marked song: only its pairs.
  ASSERT_EQ(f.Cli("duplicates --marked /m/Pop/e.mp3 --json", out), 0) << out;
  // With --marked only the marked song's pairs are listed, and the marked song is song 1. File and
  // length columns are therefore swapped against the plain listing above.
  EXPECT_EQ(out, "[\n  {\"similarity\": \"100%\", \"value\": 100.000000, \"title1\": \"abba - waterloo\", "
                 "\"length1\": \"1:02:05\", \"title2\": \"abba - waterloo\", \"length2\": \"2:50\", "
                 "\"file1\": \"/m/Pop/e.mp3\", \"file2\": \"/m/Pop/a.mp3\"}\n]\n");
  // If the marked song has no pair, the output is empty and the exit code is 0.
  ASSERT_EQ(f.Cli("duplicates --within-artists --marked /m/Rock/c.mp3", out), 0) << out;
  EXPECT_EQ(out, "");
  // A marked path that is not in the database exits 1; an unknown option exits 2.
  EXPECT_EQ(f.Cli("duplicates --marked /m/nichts.mp3", out), 1);
  EXPECT_EQ(f.Cli("duplicates --bunt", out), 2);
}
