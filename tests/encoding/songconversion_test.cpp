// Songs of a real database converted through the built encoder library, the
// decoder plug-in and the WMA script: the file is replaced, the record keeps
// its texts and counters and takes the new format; refusals leave the source.

#include "encoding/songconversion.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "metadata/readid3tag.h"
#include "platform/testruntime.h"
#include "support/audiofiles.h"
#include "support/plugindir.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"
#include "support/wavfiles.h"

namespace {

namespace fs = std::filesystem;

class SongConversionTest : public ::testing::Test {
protected:
  SongConversionTest()
      : db_(nullptr, runtime_, messages_),
        conversion_(db_, messages_) {
    db_.SetAsynchronous(false);
    // Names stay as they are; renaming by the pattern is the database's own affair.
    db_.SetRenameAndMoveMP3s(false);
    conversion_.BladeEncFile = MELVOX_BLADEENC_PATH;
    conversion_.WMAScript = MELVOX_WMCMD_PATH;
  }
  int AddSong(const std::string& file) {
    TID3Tag tag;
    TReadID3TagOptions options;
    ReadID3Tag(file, tag, options);
    tag.Title = "Mein Lied";
    tag.Artist = "Die Band";
    tag.PlayCount = 7;
    tag.Flags = 4;
    return db_.AddSong(file, tag, true);
  }
  int IndexOf(const std::string& file) {
    for (int i = 0; i < db_.Count(); ++i)
      if (db_.Songs(i).FileName == file) return i;
    return -1;
  }

  testsupport::TempDir dir_;
  testsupport::TPlugInDir modules_;
  TTestRuntime runtime_;
  TScriptedMessages messages_;
  TMusicDatabase db_;
  TSongConversion conversion_;
};

TEST_F(SongConversionTest, WaveToMp3ReplacesTheFileAndKeepsTheRecord) {
  const std::string wav = dir_.File("lied.wav");
  testsupport::WriteToneWav(wav, 44100, 2, 3.0);
  const int index = AddSong(wav);
  db_.LastMusicFormat = mfWMA;
  messages_.AnswerChoice(1);  // "MP3"
  EXPECT_EQ(conversion_.ConvertSongs(index), 1);
  const auto calls = messages_.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].text, "Zielformat:");
  EXPECT_EQ(calls[0].options, (std::vector<std::string>{"Wave", "MP3", "WMA"}));
  EXPECT_EQ(db_.LastMusicFormat, mfMP3);
  const std::string mp3 = dir_.File("lied.mp3");
  EXPECT_FALSE(fs::exists(wav));
  ASSERT_TRUE(fs::exists(mp3));
  const int now = IndexOf(mp3);
  ASSERT_GE(now, 0);
  const TID3Tag& song = db_.Songs(now);
  EXPECT_EQ(song.Title, "Mein Lied");
  EXPECT_EQ(song.PlayCount, 7u);
  EXPECT_EQ(song.Flags, 4u);
  EXPECT_NE(song.FormatText.find("MPEG"), std::string::npos) << song.FormatText;
  EXPECT_EQ(song.Length, 3);
  // The tag went into the file too.
  TID3Tag back;
  TReadID3TagOptions options;
  ReadID3Tag(mp3, back, options);
  EXPECT_EQ(back.Title, "Mein Lied");
}

TEST_F(SongConversionTest, Mp3ToWaveThroughThePlugInAndOnToWma) {
  const std::string mp3 = testsupport::EncodeMp3(dir_, "lied.mp3", "-b 128", 44100, 2, 3.0);
  ASSERT_FALSE(mp3.empty());
  AddSong(mp3);
  conversion_.Format = mfWave;
  EXPECT_EQ(conversion_.ConvertSongs(kSelectAll), 1);
  const std::string wav = dir_.File("lied.wav");
  ASSERT_TRUE(fs::exists(wav));
  EXPECT_FALSE(fs::exists(mp3));
  EXPECT_GE(IndexOf(wav), 0);

  TSongConversion toWma(db_, messages_);
  toWma.WMAScript = MELVOX_WMCMD_PATH;
  toWma.Format = mfWMA;
  EXPECT_EQ(toWma.ConvertSongs(kSelectAll), 1);
  const std::string wma = dir_.File("lied.wma");
  ASSERT_TRUE(fs::exists(wma));
  const int index = IndexOf(wma);
  ASSERT_GE(index, 0);
  EXPECT_EQ(db_.Songs(index).Title, "Mein Lied");
  EXPECT_NE(db_.Songs(index).FormatText.find("Windows Media Audio"), std::string::npos);
  for (const auto& e : fs::directory_iterator(dir_.Path()))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST_F(SongConversionTest, AnIncompatibleWaveIsRefusedAndStays) {
  const std::string wav = dir_.File("leise.wav");
  testsupport::WriteToneWav(wav, 22050, 2, 1.0);
  const int index = AddSong(wav);
  conversion_.Format = mfMP3;
  try {
    conversion_.ConvertSongs(index);
    FAIL();
  } catch (const ESongConversion& e) {
    EXPECT_STREQ(e.what(), "Wave-Datei ist inkompatibel mit aktuellen MP3-Einstellungen (Frequenz und Kanäle)");
  }
  EXPECT_TRUE(fs::exists(wav));
  EXPECT_FALSE(fs::exists(dir_.File("leise.mp3")));
  EXPECT_FALSE(db_.Busy());
  // A CD song without a copy in the cache ends the run without a message.
  TID3Tag cd = db_.Songs(index);
  cd.FileName = ":1234ABCD:\\lied.wav";
  db_.AddSong(cd.FileName, cd, false, true);
  EXPECT_EQ(conversion_.ConvertSongs(IndexOf(cd.FileName)), 0);
  EXPECT_TRUE(messages_.Texts(TMessageCallKind::mcErr).empty());
}

}  // namespace
