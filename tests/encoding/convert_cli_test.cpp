// melvox-cli db convert end to end on a database file: the song's file is
// replaced and its stored record follows; a CD song is converted from its copy
// in the song cache or ends the run with a German reason; failures exit non-zero.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/database/databasesettings.h"
#include "core/database/musicdatabase.h"
#include "metadata/readid3tag.h"
#include "platform/testruntime.h"
#include "support/scopedenv.h"
#include "support/testfiles.h"
#include "support/wavfiles.h"
#include "testing/scriptedmessages.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ShellQuote;

constexpr const char* kCDKey = ":1234ABCD:/Album/lied.wav";

struct TConvertCliFixture : ::testing::Test {
  testsupport::TempDir dir;
  std::string file = dir.File("data/musik.mxdb");
  TScopedEnv config{"XDG_CONFIG_HOME", dir.File("cfg")};
  TTestRuntime runtime;
  TScriptedMessages messages;

  TConvertCliFixture() {
    fs::create_directories(dir.File("data"));
    fs::create_directories(dir.File("musik"));
  }
  // A database of the given songs (texts and counters set), saved with its settings.
  void Save(const std::vector<std::string>& keys) {
    TMusicDatabase db(nullptr, runtime, messages);
    db.SetRenameAndMoveMP3s(false);
    db.SetMP3MoveRootDir(dir.File("cache") + "/");
    for (const std::string& key : keys) {
      TID3Tag tag;
      if (key[0] != ':') {
        TReadID3TagOptions options;
        ReadID3Tag(key, tag, options);
      }
      tag.FileName = key;
      tag.Title = "Lied";
      tag.Artist = "Band";
      tag.PlayCount = 5;
      db.AddSong(key, tag, false, true);
    }
    db.WriteOptionsToReg(kMelvoxSettingsKey);
    ASSERT_TRUE(db.SaveToFile(file));
  }
  int Cli(const std::string& args, std::string& out) {
    const std::string env = "XDG_CONFIG_HOME=" + ShellQuote(dir.File("cfg")) + " XDG_DATA_HOME=" +
                            ShellQuote(dir.File("share")) + " TMPDIR=" + ShellQuote(dir.File("data")) + " ";
    return testsupport::Run(env + MELVOX_CLI_PATH + " db --db " + ShellQuote(file) + " " + args + " 2>&1 </dev/null",
                            &out);
  }
  // The record stored for `key` in the database file, or an empty one.
  TID3Tag Stored(const std::string& key) {
    TMusicDatabase db(nullptr, runtime, messages);
    EXPECT_TRUE(db.LoadFromFile(file));
    const int i = db.IndexOfFile(key);
    return i < 0 ? TID3Tag{} : db.Songs(i);
  }
  // Where the song cache keeps the CD song's copy under these settings.
  std::string CachePath() {
    TMusicDatabase db(nullptr, runtime, messages);
    db.ReadOptionsFromReg(kMelvoxSettingsKey);
    TID3Tag tag;
    tag.FileName = kCDKey;
    tag.Title = "Lied";
    tag.Artist = "Band";
    std::string path;
    db.GetCachePath(tag, path);
    return path;
  }
};

TEST_F(TConvertCliFixture, WaveToMp3ReplacesTheFileAndTheStoredRecord) {
  const std::string wav = dir.File("musik/lied.wav");
  testsupport::WriteToneWav(wav, 44100, 2, 2.0);
  Save({wav});
  std::string out;
  ASSERT_EQ(Cli("convert --to mp3 " + ShellQuote(wav), out), 0) << out;
  EXPECT_EQ(out, "1 Song(s) konvertiert.\n");
  const std::string mp3 = dir.File("musik/lied.mp3");
  EXPECT_FALSE(fs::exists(wav));
  ASSERT_TRUE(fs::exists(mp3));
  EXPECT_TRUE(Stored(wav).FileName.empty());
  const TID3Tag song = Stored(mp3);
  EXPECT_EQ(song.FileName, mp3);
  EXPECT_EQ(song.Title, "Lied");
  EXPECT_EQ(song.PlayCount, 5u);
  EXPECT_EQ(song.Length, 2);
  EXPECT_NE(song.FormatText.find("MPEG"), std::string::npos) << song.FormatText;
  EXPECT_EQ(song.Bitrate, 128);

  // The stored format is taken from now on: converting the MP3 again is a new request.
  EXPECT_EQ(Cli("convert --to flac " + ShellQuote(mp3), out), 2);
  EXPECT_EQ(Cli("convert --to mp3", out), 2);
  EXPECT_TRUE(fs::exists(mp3));
}

TEST_F(TConvertCliFixture, RefusalsExitNonZeroAndLeaveTheSource) {
  const std::string wav = dir.File("musik/leise.wav");
  testsupport::WriteToneWav(wav, 22050, 2, 1.0);
  Save({wav});
  const auto before = testsupport::ReadAll(wav);
  std::string out;
  EXPECT_EQ(Cli("convert --to mp3 " + ShellQuote(wav), out), 1);
  EXPECT_NE(out.find("Wave-Datei ist inkompatibel mit aktuellen MP3-Einstellungen (Frequenz und Kanäle)"),
            std::string::npos)
      << out;
  EXPECT_EQ(testsupport::ReadAll(wav), before);
  EXPECT_FALSE(fs::exists(dir.File("musik/leise.mp3")));
  EXPECT_EQ(Stored(wav).FileName, wav);
  // With settings that fit, the same file goes through.
  ASSERT_EQ(Cli("convert --to mp3 --rate 22050 --bitrate 64 " + ShellQuote(wav), out), 0) << out;
  EXPECT_TRUE(fs::exists(dir.File("musik/leise.mp3")));

  EXPECT_EQ(Cli("convert --to mp3 /nirgends.wav", out), 1);
  EXPECT_NE(out.find("Kann den Eintrag /nirgends.wav nicht (mehr) finden."), std::string::npos) << out;
}

TEST_F(TConvertCliFixture, ACDSongIsConvertedFromItsCacheCopyOrEndsTheRun) {
  Save({kCDKey});
  std::string out;
  EXPECT_EQ(Cli("convert --to mp3 " + ShellQuote(kCDKey), out), 1);
  EXPECT_NE(out.find("0 Song(s) konvertiert."), std::string::npos) << out;
  EXPECT_NE(out.find("Der Song " + std::string(kCDKey) +
                     " liegt auf einer CD und hat keine Kopie im Song-Cache; das Konvertieren wurde beendet."),
            std::string::npos)
      << out;

  // With a copy in the cache, the copy is converted; the CD song keeps its key.
  const std::string copy = CachePath();
  ASSERT_FALSE(copy.empty());
  ASSERT_EQ(fs::path(copy).extension(), ".wav") << copy;
  fs::create_directories(fs::path(copy).parent_path());
  testsupport::WriteToneWav(copy, 44100, 2, 2.0);
  ASSERT_EQ(Cli("convert --to mp3 " + ShellQuote(kCDKey), out), 0) << out;
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(fs::path(copy).replace_extension(".mp3")));
  const TID3Tag song = Stored(kCDKey);
  EXPECT_EQ(song.FileName, kCDKey);
  EXPECT_NE(song.FormatText.find("MPEG"), std::string::npos) << song.FormatText;
  EXPECT_EQ(song.PlayCount, 5u);
}

}  // namespace
