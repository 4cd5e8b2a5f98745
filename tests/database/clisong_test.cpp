// melvox-cli db flag, length, adjust-genre and copy end to end.

#include <gtest/gtest.h>

#include <filesystem>

#include "dbtestutil.h"

using namespace dbtest;
using testsupport::Run;
using testsupport::ShellQuote;
namespace fs = std::filesystem;

namespace {

// Only a.mp3 and b.mp3 get files with content; c.mp3 has none. The constructor turns
// RenameAndMoveMP3s off through the CLI's own settings, so edits touch only the records. Songs are
// addressed by their path in the test folder, as Key and Stored build it.
struct TCliSongFixture : TDbFixture {
  std::string file = dir.File("data/cli.mxdb");
  TCliSongFixture() {
    fs::create_directories(dir.File("data"));
    Add(Song("a.mp3", "Queen", "Innuendo", 8, 390));
    Add(Song("b.mp3", "queen", "Flash"));
    Add(Song("c.mp3", "Zappa", "Peaches"));
    testsupport::WriteText(dir.File("a.mp3"), "queen-a");
    testsupport::WriteText(dir.File("b.mp3"), "queen-b");
    EXPECT_TRUE(db->SaveToFile(file));
    std::string out;
    // Empty song files: only the records change.
    EXPECT_EQ(Cli("settings RenameAndMoveMP3s=false", out), 0) << out;
  }
  int Cli(const std::string& args, std::string& out) {
    const std::string env = "XDG_CONFIG_HOME=" + ShellQuote(dir.File("cfg")) + " XDG_DATA_HOME=" +
                            ShellQuote(dir.File("share")) + " TMPDIR=" + ShellQuote(dir.File("data")) + " ";
    return Run(env + MELVOX_CLI_PATH + " db --db " + ShellQuote(file) + " " + args + " 2>&1 </dev/null", &out);
  }
  // Reloads the saved file into a separate database and returns the stored tag, or a default tag
  // if the path is not found, so checks see what the CLI wrote.
  TID3Tag Stored(const std::string& name) {
    TTestRuntime rt;
    TScriptedMessages m;
    TMusicDatabase other(nullptr, rt, m);
    EXPECT_TRUE(other.LoadFromFile(file));
    const int i = other.IndexOfFile(dir.File(name));
    return i < 0 ? TID3Tag{} : other.Songs(i);
  }
  std::string Key(const std::string& name) { return ShellQuote(dir.File(name)); }
};

}  // namespace

TEST(CliDbSong, FlagAndLength) {
  TCliSongFixture f;
  std::string out;
  // Both songs gain flag 2, so the count is 2. Setting it again changes nothing and reports 0.
  ASSERT_EQ(f.Cli("flag set 2 " + f.Key("a.mp3") + " " + f.Key("b.mp3"), out), 0) << out;
  EXPECT_EQ(out, "2 Song(s) geändert.\n");
  ASSERT_EQ(f.Cli("flag set 2 " + f.Key("a.mp3"), out), 0) << out;
  EXPECT_EQ(out, "0 Song(s) geändert.\n");  // already set
  ASSERT_EQ(f.Cli("flag clear 2 " + f.Key("b.mp3"), out), 0) << out;
  EXPECT_EQ(f.Stored("a.mp3").Flags, 2u);
  EXPECT_EQ(f.Stored("b.mp3").Flags, 0u);
  // 3 is refused as an invalid flag with exit 2. 1 passes that check, and the next command fails
  // with 1 only because the path is unknown.
  EXPECT_EQ(f.Cli("flag set 3 " + f.Key("a.mp3"), out), 2);
  EXPECT_NE(out.find("Ungültiges Flag: 3"), std::string::npos) << out;
  EXPECT_EQ(f.Cli("flag set 1 /nirgends.mp3", out), 1);
  EXPECT_NE(out.find("Kann den Eintrag /nirgends.mp3 nicht (mehr) finden."), std::string::npos) << out;

  // 3:75 is read as 3·60+75 = 255 s, echoed back as 4:15. Setting a length also sets flag bit 4.
  ASSERT_EQ(f.Cli("length " + f.Key("c.mp3") + " 3:75", out), 0) << out;
  EXPECT_EQ(out, "Länge 4:15 gesetzt.\n");
  EXPECT_EQ(f.Stored("c.mp3").Length, 255);
  EXPECT_EQ(f.Stored("c.mp3").Flags & 4u, 4u);
  // A negative value, text, or a colon without seconds each exit 1, and the stored 255 stays.
  for (const char* bad : {"-1:10", "abc", "3:"}) {
    EXPECT_EQ(f.Cli("length " + f.Key("c.mp3") + " " + bad, out), 1) << bad;
    EXPECT_NE(out.find("Ungültige Länge"), std::string::npos) << out;
  }
  EXPECT_EQ(f.Stored("c.mp3").Length, 255);
}

TEST(CliDbSong, AdjustGenreAndCopy) {
  TCliSongFixture f;
  std::string out;
  // b.mp3, whose artist is "queen" in lower case, ends with main genre 8, the genre given to
  // a.mp3.
  ASSERT_EQ(f.Cli("adjust-genre " + f.Key("b.mp3"), out), 0) << out;
  EXPECT_EQ(out, "1 Song(s) geändert.\n");
  EXPECT_EQ(f.Stored("b.mp3").MainGenre, 8);
  // With --ask and stdin on /dev/null, a song for which no genre is found ends the run with 1 and
  // names the song.
  EXPECT_EQ(f.Cli("adjust-genre --all --ask", out), 1);
  EXPECT_NE(out.find("Kann kein passendes Genre für den Song Zappa - Peaches finden."), std::string::npos) << out;
  // Without songs and without --all, the command is a usage error.
  EXPECT_EQ(f.Cli("adjust-genre", out), 2);

  const std::string target = f.dir.File("ziel");
  // Both source files are copied into the target folder, which did not exist before.
  ASSERT_EQ(f.Cli("copy " + ShellQuote(target) + " " + f.Key("a.mp3") + " " + f.Key("b.mp3"), out), 0) << out;
  EXPECT_EQ(out, "2 Song(s) kopiert.\n");
  testsupport::WriteText(f.dir.File("a.mp3"), "queen-a2");
  // An existing file is kept without --yes ...
  EXPECT_EQ(f.Cli("copy " + ShellQuote(target) + " " + f.Key("a.mp3"), out), 1);
  EXPECT_NE(out.find("Die Datei a.mp3 existiert bereits. Überschreiben?"), std::string::npos) << out;
  auto text = testsupport::ReadAll(target + "/a.mp3");
  EXPECT_EQ(std::string(text.begin(), text.end()), "queen-a");
  // ... and replaced with it.
  ASSERT_EQ(f.Cli("--yes copy " + ShellQuote(target) + " " + f.Key("a.mp3"), out), 0) << out;
  text = testsupport::ReadAll(target + "/a.mp3");
  EXPECT_EQ(std::string(text.begin(), text.end()), "queen-a2");
  // A target with no songs is a usage error.
  EXPECT_EQ(f.Cli("copy " + ShellQuote(target), out), 2);
}
