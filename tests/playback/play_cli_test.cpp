// melvox-cli play through the player, end to end.

#include <gtest/gtest.h>

#include <chrono>

#include "support/testfiles.h"
#include "support/wavfiles.h"

using testsupport::ShellQuote;

namespace {

// Each test gets a fresh 2 s stereo tone, encoded by lame with its default settings. The test is
// skipped without lame.
class PlayCli : public ::testing::Test {
protected:
  void SetUp() override {
    if (!testsupport::HaveProgram("lame")) GTEST_SKIP() << "lame fehlt";
    const std::string wav = dir.File("t.wav");
    testsupport::WriteToneWav(wav, 44100, 2, 2.0);
    mp3 = dir.File("t.mp3");
    ASSERT_EQ(testsupport::Run("lame --quiet " + ShellQuote(wav) + " " + ShellQuote(mp3)), 0);
  }
  int Play(const std::string& options, std::string& out) {
    // Runs the CLI at MELVOX_CLI_PATH with the options before the song. 2>&1 captures stderr too,
    // and the exit code is returned.
    return testsupport::Run(std::string(MELVOX_CLI_PATH) + " play " + options + " " + ShellQuote(mp3) + " 2>&1", &out);
  }
  testsupport::TempDir dir;
  std::string mp3;
};

TEST_F(PlayCli, PlaysThroughFMODToTheEnd) {
  std::string out;
  ASSERT_EQ(Play("", out), 0) << out;
  // No "Versuche" text means no other engine was tried.
  EXPECT_EQ(out.find("Versuche"), std::string::npos) << out;
  EXPECT_NE(out.find("Engine: FMOD"), std::string::npos) << out;
  EXPECT_NE(out.find("Ende der Wiedergabe."), std::string::npos) << out;
}

TEST_F(PlayCli, OneEngineOnlyAndAutoStop) {
  std::string out;
  // Restricted to the Ondix engine with --autostop 600, the run must still end with the end
  // message and try no other engine.
  ASSERT_EQ(Play("--engine ondix --autostop 600", out), 0) << out;
  EXPECT_EQ(out.find("Versuche"), std::string::npos) << out;
  EXPECT_NE(out.find("Ende der Wiedergabe."), std::string::npos) << out;

  // The media-device engine plays the song to its end on its own (GStreamer).
  ASSERT_EQ(Play("--engine mci", out), 0) << out;
  EXPECT_NE(out.find("Engine: MCI"), std::string::npos) << out;
  EXPECT_NE(out.find("Ende der Wiedergabe."), std::string::npos) << out;
}

TEST_F(PlayCli, BadOptions) {
  std::string out;
  // An unknown engine name and --autostop 0 both exit with code 2.
  EXPECT_EQ(Play("--engine vlc", out), 2);
  EXPECT_NE(out.find("Ungültige Engine"), std::string::npos) << out;
  EXPECT_EQ(Play("--autostop 0", out), 2);
  // A missing song exits with code 1.
  EXPECT_EQ(testsupport::Run(std::string(MELVOX_CLI_PATH) + " play " + ShellQuote(dir.File("fehlt.mp3")) + " 2>&1", &out), 1);
  EXPECT_NE(out.find("Datei nicht gefunden"), std::string::npos) << out;
}

}  // namespace

namespace {

// Songs play to their last sample: the whole command takes at least the
// song's length (the end is reported only after the last sample was heard).
// The wall time is printed against the length.
TEST(PlayCliSongEnd, PlaysEachKindOfFileToItsEnd) {
  if (!testsupport::HaveProgram("lame")) GTEST_SKIP() << "lame fehlt";
  testsupport::TempDir dir;
  // Three encodings: constant 128 kbit/s joint stereo, constant 64 kbit/s mono, and variable
  // quality V4. Each has its own length.
  const struct {
    const char* name;
    const char* lame;
    int channels;
    double seconds;
  } cases[] = {{"cbr128js.mp3", "-b 128 -m j", 2, 4.0},
               {"cbr64mono.mp3", "-b 64 -m m", 1, 5.0},
               {"vbrv4.mp3", "-V4", 2, 3.0}};
  for (const auto& c : cases) {
    const std::string wav = dir.File(std::string(c.name) + ".wav");
    const std::string mp3 = dir.File(c.name);
    testsupport::WriteToneWav(wav, 44100, c.channels, c.seconds);
    ASSERT_EQ(testsupport::Run(std::string("lame --quiet ") + c.lame + " " + ShellQuote(wav) + " " + ShellQuote(mp3)), 0);
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(testsupport::Run(std::string(MELVOX_CLI_PATH) + " play " + ShellQuote(mp3) + " 2>&1", &out), 0) << out;
    // Wall time covers the whole command, from start to exit.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ Messung ] %s: %.2f s Länge, melvox-cli play %.2f s\n", c.name, c.seconds, wall);
    // The end is reported only after the last sample, so the run cannot be shorter than the song.
    EXPECT_GE(wall, c.seconds) << c.name;
    EXPECT_NE(out.find("Ende der Wiedergabe."), std::string::npos) << out;
  }
}

}  // namespace
