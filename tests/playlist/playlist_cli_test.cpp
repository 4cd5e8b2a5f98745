// melvox-cli playlist and play --playlist, end to end.

#include <gtest/gtest.h>

#include <chrono>

#include "core/playlist/playlist.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"
#include "support/wavfiles.h"

using testsupport::ShellQuote;

namespace {

// Runs the CLI with stderr merged into `out` and returns Run's exit code.
int Cli(const std::string& args, std::string& out) {
  return testsupport::Run(std::string(MELVOX_CLI_PATH) + " " + args + " 2>&1", &out);
}

TEST(PlayListCli, AddShowConvert) {
  testsupport::TempDir dir;
  // An empty file is enough: only the name is stored.
  testsupport::WriteText(dir.File("a.mp3"), "");
  const std::string list = dir.File("l.m3u");
  std::string out;
  // Three entries: an absolute path, a ":0A1B2C3D:" entry that must come back unchanged, and a
  // relative name with non-ASCII letters.
  ASSERT_EQ(Cli("playlist " + ShellQuote(list) + " add " + ShellQuote(dir.File("a.mp3")) +
                    " :0A1B2C3D:/cd/lied.mp3 'Grüße.mp3'", out), 0) << out;
  ASSERT_EQ(Cli("playlist " + ShellQuote(list) + " show", out), 0) << out;
  // Relative names were made absolute against the caller's folder.
  EXPECT_EQ(out.substr(0, out.find('\n')), dir.File("a.mp3"));
  EXPECT_NE(out.find(":0A1B2C3D:/cd/lied.mp3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("/Grüße.mp3\n"), std::string::npos) << out;

  // Converted to the own format and with a record, show adds "artist - title".
  testsupport::WriteText(dir.File("r.pls"), "[playlist]\nFile1=/x/b.mp3\nNumberOfEntries=1\n");
  ASSERT_EQ(Cli("playlist " + ShellQuote(dir.File("r.pls")) + " convert " + ShellQuote(dir.File("r.zubpl")), out), 0)
      << out;
  TScriptedMessages messages;
  TPlayList pl(nullptr, messages);
  pl.SetPlayListFileName(dir.File("r.zubpl"));
  ASSERT_EQ(pl.Count(), 1);
  EXPECT_EQ(pl.Entry(0), "/x/b.mp3");
  TID3Tag song;
  // The song's tag is derived from its path, folder x as artist and name b as title; saving stores
  // it, so show prints "x - b" after a tab.
  pl.GetEntrySong(0, false, song, false);  // no file: the tag taken from its name
  pl.SaveToFile(dir.File("r.zubpl"));
  ASSERT_EQ(Cli("playlist " + ShellQuote(dir.File("r.zubpl")) + " show", out), 0) << out;
  EXPECT_EQ(out, "/x/b.mp3\tx - b\n");

  // Exit code 2 for an unknown subcommand, 1 for a list that cannot be opened.
  EXPECT_EQ(Cli("playlist " + ShellQuote(list) + " shuffle", out), 2);
  EXPECT_NE(out.find("Unbekannter Unterbefehl"), std::string::npos) << out;
  EXPECT_EQ(Cli("playlist " + ShellQuote(dir.File("fehlt.zubpl")) + " show", out), 1);
  EXPECT_NE(out.find("kann nicht geöffnet werden"), std::string::npos) << out;
}

class PlayListPlayCli : public ::testing::Test {
protected:
  void SetUp() override {
    if (!testsupport::HaveProgram("lame")) GTEST_SKIP() << "lame fehlt";
    for (const char* name : {"a", "b"}) {
      const std::string wav = dir.File(std::string(name) + ".wav");
      testsupport::WriteToneWav(wav, 44100, 2, 3.0);
      ASSERT_EQ(testsupport::Run("lame --quiet " + ShellQuote(wav) + " " + ShellQuote(dir.File(std::string(name) + ".mp3"))), 0);
    }
    // Relative names, one of them missing, so play must skip fehlt.mp3.
    testsupport::WriteText(dir.File("l.m3u"), "#EXTM3U\na.mp3\nfehlt.mp3\nb.mp3\n");
  }
  testsupport::TempDir dir;
};

TEST_F(PlayListPlayCli, PlaysSongAfterSongInScanMode) {
  std::string out;
  const auto start = std::chrono::steady_clock::now();
  // The output expected with --order up is b.mp3 first, then a.mp3; the missing fehlt.mp3 gets no
  // number, so no "Lied 3" appears.
  ASSERT_EQ(Cli("play --playlist " + ShellQuote(dir.File("l.m3u")) + " --order up --scan 1", out), 0) << out;
  // Two songs of 3 s, each stopped after 1 s of playing.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  const auto first = out.find("Lied 1: " + dir.File("b.mp3"));
  const auto second = out.find("Lied 2: " + dir.File("a.mp3"));
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_NE(second, std::string::npos) << out;
  EXPECT_LT(first, second);
  EXPECT_EQ(out.find("Lied 3"), std::string::npos) << out;
  EXPECT_NE(out.find("Ende der PlayList."), std::string::npos) << out;
}

TEST_F(PlayListPlayCli, BadOptions) {
  std::string out;
  // Bad option values end with code 2; a list without songs ends with code 1.
  EXPECT_EQ(Cli("play --playlist " + ShellQuote(dir.File("l.m3u")) + " --order seitwärts", out), 2);
  EXPECT_NE(out.find("Ungültige Reihenfolge"), std::string::npos) << out;
  // A scan time of 0 is refused as well.
  EXPECT_EQ(Cli("play --playlist " + ShellQuote(dir.File("l.m3u")) + " --scan 0", out), 2);
  testsupport::WriteText(dir.File("leer.m3u"), "#EXTM3U\n");
  EXPECT_EQ(Cli("play --playlist " + ShellQuote(dir.File("leer.m3u")), out), 1);
  EXPECT_NE(out.find("enthält keine Lieder"), std::string::npos) << out;
}

}  // namespace
