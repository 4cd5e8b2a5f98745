// melvox-cli db: filling and tidying the collection end to end.

#include <gtest/gtest.h>

#include <filesystem>

#include "metadata/id3v1.h"
#include "support/audiofiles.h"

using testsupport::Run;
using testsupport::ShellQuote;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory. Db points XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR
// into it, so the CLI writes only there.
struct TCli {
  testsupport::TempDir dir;
  std::string db = dir.File("data/db.mxdb");
  std::string music = dir.File("music");
  bool haveLame = testsupport::HaveProgram("lame");

  TCli() {
    fs::create_directories(dir.File("data"));
    fs::create_directories(music + "/sub");
  }
  void Mp3(const std::string& rel, const std::string& artist, const std::string& title) {
    // The encoded file is made once per fixture and reused. Each copy gets an ID3v1 tag carrying
    // the given artist and title.
    if (!fs::exists(dir.File("t.mp3"))) testsupport::EncodeMp3(dir, "t.mp3", "-b 64", 44100, 1, 0.2);
    auto data = testsupport::ReadAll(dir.File("t.mp3"));
    TID3Tag tag;
    tag.Artist = artist;
    tag.Title = title;
    const auto v1 = EncodeID3v1(tag);
    data.insert(data.end(), v1.begin(), v1.end());
    testsupport::WriteAll(music + "/" + rel, data);
  }
  int Db(const std::string& args, std::string& out) {
    const std::string env = "XDG_CONFIG_HOME=" + ShellQuote(dir.File("cfg")) + " XDG_DATA_HOME=" +
                            ShellQuote(dir.File("share")) + " TMPDIR=" + ShellQuote(dir.File("data")) + " ";
    // Stderr is merged into out, and stdin comes from /dev/null so that a question cannot block.
    // The exit code is returned.
    return Run(env + MELVOX_CLI_PATH + " db --db " + ShellQuote(db) + " " + args + " 2>&1 </dev/null", &out);
  }
};

}  // namespace

TEST(CliDbFill, AddFolderUpdateSetTagAndRemove) {
  TCli c;
  if (!c.haveLame) GTEST_SKIP() << "lame fehlt";
  c.Mp3("a.mp3", "Queen", "Innuendo");
  c.Mp3("sub/B.MP3", "Nena", "Leuchtturm");
  // Not an MP3 file, so none of the add counts below include it.
  testsupport::WriteText(c.music + "/x.ogg", "x");
  std::string out;
  ASSERT_EQ(c.Db("settings RenameAndMoveMP3s=false MP3MoveSubDirs8=Rock", out), 0) << out;
  EXPECT_NE(out.find("RenameAndMoveMP3s=false\n"), std::string::npos) << out;
  EXPECT_NE(out.find("MP3MoveSubDirs8=Rock\n"), std::string::npos);
  // An unknown setting name gives exit code 2.
  EXPECT_EQ(c.Db("settings Farbe=rot", out), 2);
  EXPECT_NE(out.find("Unbekannte Einstellung: Farbe"), std::string::npos);

  // With --no-subdirs only a.mp3 is added. The next run adds only sub/B.MP3 because a.mp3 is
  // already known. Adding a.mp3 again counts 0.
  ASSERT_EQ(c.Db("add-folder " + ShellQuote(c.music) + " --no-subdirs", out), 0) << out;
  EXPECT_EQ(out, "Es wurde(n) 1 neue(r) Song(s) in die Datenbank aufgenommen.\n");
  ASSERT_EQ(c.Db("add-folder --details " + ShellQuote(c.music), out), 0) << out;
  EXPECT_EQ(out, "Es wurde(n) 1 neue(r) Song(s) in die Datenbank aufgenommen.\n"
                 "Folgende(r) Song(s) (1) wurde(n) neu aufgenommen:\n" + c.music + "/sub/B.MP3\n");
  ASSERT_EQ(c.Db("add " + ShellQuote(c.music + "/a.mp3"), out), 0) << out;
  EXPECT_EQ(out, "Es wurde(n) 0 neue(r) Song(s) in die Datenbank aufgenommen.\n");

  // set-tag renames as the settings say.
  ASSERT_EQ(c.Db("settings RenameAndMoveMP3s=true", out), 0);
  // The escaped space keeps "Title=Bohemian Rhapsody" as one argument. With renaming on, the file
  // becomes "Artist - Title.mp3" in the same folder.
  ASSERT_EQ(c.Db("set-tag " + ShellQuote(c.music + "/a.mp3") + " Title=Bohemian\\ Rhapsody", out), 0) << out;
  EXPECT_EQ(out, c.music + "/Queen - Bohemian Rhapsody.mp3\n");
  EXPECT_TRUE(fs::exists(c.music + "/Queen - Bohemian Rhapsody.mp3"));
  // The target exists: --answer decides.
  c.Mp3("sub/Nena - 99 Luftballons.MP3", "Nena", "Irgendwie");
  ASSERT_EQ(c.Db("set-tag --answer=cancel " + ShellQuote(c.music + "/sub/B.MP3") + " Title=99\\ Luftballons", out), 1);
  EXPECT_TRUE(fs::exists(c.music + "/sub/B.MP3"));
  // An unknown tag field gives exit code 2.
  EXPECT_EQ(c.Db("set-tag " + ShellQuote(c.music + "/sub/B.MP3") + " Farbe=rot", out), 2);

  // The file is deleted on disk, so update drops its entry and picks up the file created above.
  fs::remove(c.music + "/sub/B.MP3");
  ASSERT_EQ(c.Db("update --details", out), 0) << out;
  EXPECT_EQ(out, "Es wurde(n) 1 neue(r) Song(s) in die Datenbank aufgenommen und 1 nicht mehr vorhandene(r) "
                 "Song(s) aus der Datenbank entfernt.\n"
                 "Folgende(r) Song(s) (1) wurde(n) neu aufgenommen:\n" + c.music + "/sub/Nena - 99 Luftballons.MP3\n"
                 "Folgende(r) Song(s) (1) wurde(n) aus der Datenbank entfernt:\n" + c.music + "/sub/B.MP3\n");

  // Removing: without --yes the question is answered no.
  ASSERT_EQ(c.Db("remove " + ShellQuote(c.music + "/sub/Nena - 99 Luftballons.MP3"), out), 0);
  // Stdin is /dev/null, so the removal question is answered no.
  EXPECT_NE(out.find("0 Song(s) entfernt."), std::string::npos);
  ASSERT_EQ(c.Db("--yes remove " + ShellQuote(c.music + "/sub/Nena - 99 Luftballons.MP3"), out), 0);
  EXPECT_NE(out.find("1 Song(s) entfernt."), std::string::npos);
  // remove drops only the database entry; the file stays on disk.
  EXPECT_TRUE(fs::exists(c.music + "/sub/Nena - 99 Luftballons.MP3"));
  ASSERT_EQ(c.Db("--yes ban " + ShellQuote(c.music + "/Queen - Bohemian Rhapsody.mp3"), out), 0) << out;
  EXPECT_FALSE(fs::exists(c.music + "/Queen - Bohemian Rhapsody.mp3"));  // in the trash now
  // The ban list in the data directory holds exactly the one "Artist - Title" line of the banned
  // song.
  EXPECT_EQ(testsupport::ReadAll(c.dir.File("data/Melvox3_BannList.str")).size(),
            std::string("Queen - Bohemian Rhapsody\n").size());
  // A path with no entry gives exit code 1.
  EXPECT_EQ(c.Db("remove /gibt/es/nicht.mp3", out), 1);
  EXPECT_NE(out.find("Kann den Eintrag /gibt/es/nicht.mp3 nicht (mehr) finden."), std::string::npos);
  ASSERT_EQ(c.Db("info", out), 0);
  // One song was removed and the other banned, so the collection is empty.
  EXPECT_EQ(out.substr(0, 9), "Songs: 0\n");
}
