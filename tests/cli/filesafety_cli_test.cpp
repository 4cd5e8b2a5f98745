// melvox-cli on files that are not songs, files it may not change and outputs
// that are its own input: a German reason, a non-zero exit, nothing blocks and
// nothing changes.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/mpegfixtures.h"
#include "support/audiofiles.h"
#include "support/testfiles.h"

using testsupport::ReadAll;
using testsupport::ShellQuote;
namespace fs = std::filesystem;

namespace {

// Runs melvox-cli with a time limit, so that a command that blocks fails instead of hanging.
int Cli(const std::string& args, std::string* output, const std::string& asUser = "") {
  const std::string prefix = asUser.empty() ? "" : "setpriv --reuid=" + asUser + " --regid=" + asUser + " --clear-groups ";
  return testsupport::Run("timeout 60 " + prefix + ShellQuote(MELVOX_CLI_PATH) + " " + args + " 2>&1", output);
}

bool HasOurTempFile(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find(".melvox-") != std::string::npos) return true;
  return false;
}

fixtures::Bytes SongBytes() {
  using namespace fixtures;
  Bytes b = Frames(THeader{}, 417, 40);
  Append(b, ID3v1("Waterloo", "Abba", "Gold", "1974", "", 5, 13));
  return b;
}

}  // namespace

TEST(FileSafetyCli, DecodeNeverWritesOverItsInput) {
  testsupport::TempDir dir;
  const std::string song = testsupport::EncodeMp3(dir, "song.mp3", "-b 128");
  ASSERT_FALSE(song.empty());
  const auto before = ReadAll(song);
  const std::string link = dir.File("link.wav");
  fs::create_symlink(song, link);
  std::string out;
  for (const auto& target : {song, link, dir.File("./song.mp3")}) {
    EXPECT_EQ(Cli("decode " + ShellQuote(song) + " " + ShellQuote(target), &out), 1) << target;
    EXPECT_NE(out.find("ist die Eingabedatei selbst"), std::string::npos) << out;
    EXPECT_EQ(ReadAll(song), before);
  }
  // Through a hard link, too: the same file under another name.
  fs::create_hard_link(song, dir.File("hard.wav"));
  EXPECT_EQ(Cli("decode " + ShellQuote(song) + " " + ShellQuote(dir.File("hard.wav")), &out), 1);
  EXPECT_EQ(ReadAll(song), before);
  EXPECT_FALSE(HasOurTempFile(dir.Path()));

  // A link to another file: the file it names gets the WAV, the link stays.
  const std::string real = dir.File("real.wav");
  testsupport::WriteAll(real, {1, 2, 3});
  fs::create_symlink(real, dir.File("other.wav"));
  ASSERT_EQ(Cli("decode " + ShellQuote(song) + " " + ShellQuote(dir.File("other.wav")), &out), 0) << out;
  EXPECT_TRUE(fs::is_symlink(dir.File("other.wav")));
  const auto wav = ReadAll(real);
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
}

TEST(FileSafetyCli, FailedDecodeLeavesAnExistingOutputAndNoTempFile) {
  testsupport::TempDir dir;
  const std::string bad = dir.File("kaputt.mp3");
  testsupport::WriteAll(bad, fixtures::Bytes(5000, 0x11));
  const std::string outFile = dir.File("out.wav");
  testsupport::WriteAll(outFile, {'a', 'l', 't'});
  ::chmod(outFile.c_str(), 0640);
  std::string out;
  EXPECT_EQ(Cli("decode " + ShellQuote(bad) + " " + ShellQuote(outFile), &out), 1);
  EXPECT_NE(out.find("Keine MPEG-Audio-Rahmen"), std::string::npos) << out;
  EXPECT_EQ(ReadAll(outFile), (fixtures::Bytes{'a', 'l', 't'}));
  EXPECT_FALSE(HasOurTempFile(dir.Path()));
  EXPECT_FALSE(fs::exists(dir.File("new.wav")));
  EXPECT_EQ(Cli("decode " + ShellQuote(bad) + " " + ShellQuote(dir.File("new.wav")), &out), 1);
  EXPECT_FALSE(fs::exists(dir.File("new.wav")));

  // A successful decode over it keeps the old file's mode.
  const std::string song = testsupport::EncodeMp3(dir, "song.mp3", "-b 128");
  ASSERT_EQ(Cli("decode " + ShellQuote(song) + " " + ShellQuote(outFile), &out), 0) << out;
  EXPECT_EQ(fs::status(outFile).permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_FALSE(HasOurTempFile(dir.Path()));
}

TEST(FileSafetyCli, EveryCommandRefusesFifosFoldersAndDevicesWithoutBlocking) {
  testsupport::TempDir dir;
  const std::string fifo = dir.File("pipe.mp3"), folder = dir.File("ordner.mp3"), device = dir.File("geraet.mp3");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::create_directory(folder);
  fs::create_symlink("/dev/zero", device);
  const std::string db = ShellQuote(dir.File("t.mxdb"));
  for (const auto& file : {fifo, folder, device}) {
    for (const std::string& command :
         std::vector<std::string>{"tags ", "tags --set Title=X ", "tags --values ", "decode ", "play ",
                                  "db --db " + db + " add "}) {
      std::string out;
      const std::string extra = command == "decode " ? " " + ShellQuote(dir.File("o.wav")) : "";
      EXPECT_EQ(Cli(command + ShellQuote(file) + extra, &out), 1) << command << file << "\n" << out;
      EXPECT_NE(out.find("ist keine gewöhnliche Datei"), std::string::npos) << command << file << "\n" << out;
    }
  }
  EXPECT_FALSE(fs::exists(dir.File("o.wav")));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(FileSafetyCli, SaveThatCannotHappenSaysWhyInGerman) {
  testsupport::TempDir dir;
  std::string out;
  EXPECT_EQ(Cli("tags --set Title=X " + ShellQuote(dir.File("fehlt.mp3")), &out), 1);
  EXPECT_NE(out.find("Die Datei " + dir.File("fehlt.mp3") + " wurde nicht gefunden."), std::string::npos) << out;

  const std::string song = dir.File("schreibgeschützt.mp3");
  testsupport::WriteAll(song, SongBytes());
  const auto before = ReadAll(song);
  // Root may write anything: the save is made as a user that does not own the file.
  const bool root = ::geteuid() == 0;
  ::chmod(song.c_str(), 0444);
  ::chmod(dir.Path().c_str(), 0755);
  EXPECT_EQ(Cli("tags --set Title=X " + ShellQuote(song), &out, root ? "65534" : ""), 1);
  EXPECT_NE(out.find("schreibgeschützt, und der Schreibschutz lässt sich nicht aufheben"), std::string::npos) << out;
  EXPECT_NE(out.find("Die Datei ist unverändert."), std::string::npos) << out;
  EXPECT_EQ(ReadAll(song), before);
  EXPECT_EQ(fs::status(song).permissions() & fs::perms::all, fs::perms(0444));
}

TEST(FileSafetyCli, DbAddOfAnUnreadableFileSaysWhy) {
  testsupport::TempDir dir;
  const std::string song = dir.File("geheim.mp3");
  testsupport::WriteAll(song, SongBytes());
  ::chmod(song.c_str(), 0000);
  const bool root = ::geteuid() == 0;
  // The database beside it must be writable for the user that runs the command.
  ::chmod(dir.Path().c_str(), 0777);
  std::string out;
  EXPECT_EQ(Cli("db --db " + ShellQuote(dir.File("t.mxdb")) + " add " + ShellQuote(song), &out, root ? "65534" : ""),
            1);
  EXPECT_NE(out.find("kann nicht gelesen werden (keine Leserechte)"), std::string::npos) << out;
}

TEST(FileSafetyCli, KeysThatAreNotUtf8KeepNamingTheirFiles) {
  testsupport::TempDir dir;
  const std::string env = "env XDG_CONFIG_HOME=" + ShellQuote(dir.File("config")) +
                          " XDG_DATA_HOME=" + ShellQuote(dir.File("data")) + " ";
  const std::string db = "db --db " + ShellQuote(dir.File("t.mxdb")) + " ";
  for (const std::string name : {"kaputt\xFF\xFE.mp3", "\x83\x65\x83\x58\x83\x67.mp3", "halb\xE2\x82.mp3"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(testsupport::Run(env + ShellQuote(MELVOX_CLI_PATH) + " " + db + "settings RenameAndMoveMP3s=false", nullptr), 0);
    const std::string song = testsupport::EncodeMp3(dir, name, "-b 128");
    ASSERT_FALSE(song.empty());
    std::string out;
    ASSERT_EQ(testsupport::Run(env + ShellQuote(MELVOX_CLI_PATH) + " " + db + "add " + ShellQuote(song), &out), 0) << out;
    // Saved and loaded again: an update finds the song where its key says and removes nothing.
    ASSERT_EQ(testsupport::Run(env + ShellQuote(MELVOX_CLI_PATH) + " " + db + "update", &out), 0) << out;
    EXPECT_NE(out.find(" und 0 nicht mehr vorhandene(r) Song(s)"), std::string::npos) << out;
    ASSERT_EQ(testsupport::Run(env + ShellQuote(MELVOX_CLI_PATH) + " " + db + "list", &out), 0) << out;
    EXPECT_NE(out.find(song + "\t"), std::string::npos) << out;
    // A playlist saved and loaded again names the file with the same bytes.
    const std::string list = ShellQuote(dir.File("liste.zpl"));
    ASSERT_EQ(testsupport::Run(env + ShellQuote(MELVOX_CLI_PATH) + " playlist " + list + " add " + ShellQuote(song), &out),
              0) << out;
    ASSERT_EQ(testsupport::Run(env + ShellQuote(MELVOX_CLI_PATH) + " playlist " + list + " show", &out), 0) << out;
    EXPECT_NE(out.find(song + "\n"), std::string::npos) << out;
    // set-tag renames by the pattern: the new name is UTF-8 and the key follows the file.
    ASSERT_EQ(testsupport::Run(env + ShellQuote(MELVOX_CLI_PATH) + " " + db + "settings RenameAndMoveMP3s=true", nullptr), 0);
    ASSERT_EQ(testsupport::Run(env + ShellQuote(MELVOX_CLI_PATH) + " " + db + "set-tag " + ShellQuote(song) +
                                   " Artist=Band Title=Lied",
                               &out),
              0) << out;
    EXPECT_EQ(out, dir.File("Band - Lied.mp3") + "\n");
    EXPECT_TRUE(std::filesystem::exists(dir.File("Band - Lied.mp3")));
    EXPECT_FALSE(std::filesystem::exists(song));
    ASSERT_EQ(testsupport::Run(env + ShellQuote(MELVOX_CLI_PATH) + " " + db + "update", &out), 0) << out;
    EXPECT_NE(out.find(" 0 neue(r) Song(s) in die Datenbank aufgenommen und 0 nicht mehr vorhandene(r)"),
              std::string::npos) << out;
    // Next name: the renamed song leaves the folder and the database.
    std::filesystem::remove(dir.File("Band - Lied.mp3"));
    std::filesystem::remove(dir.File("liste.zpl"));
    ASSERT_EQ(testsupport::Run(env + ShellQuote(MELVOX_CLI_PATH) + " " + db + "update", &out), 0) << out;
  }
}
