// Songs of a real database converted through the built encoder library, the
// decoder plug-in and the WMA script: the file is replaced, the record keeps
// its texts and counters and takes the new format; refusals leave the source.

#include "encoding/songconversion.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/database/databasemenu.h"
#include "core/database/memoryviews.h"
#include "metadata/readid3tag.h"
#include "platform/testruntime.h"
#include "support/audiofiles.h"
#include "support/plugindir.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"
#include "support/wavfiles.h"

namespace {

namespace fs = std::filesystem;

// The bytes of a RIFF WAVE file's data chunk (empty when it has none).
testsupport::Bytes WaveData(const std::string& file) {
  const testsupport::Bytes b = testsupport::ReadAll(file);
  std::size_t at = 12;
  while (b.size() >= 12 && at + 8 <= b.size()) {
    const std::uint32_t size = b[at + 4] | (b[at + 5] << 8) | (b[at + 6] << 16) | (static_cast<std::uint32_t>(b[at + 7]) << 24);
    if (std::equal(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4, "data")) {
      const std::size_t end = std::min<std::size_t>(b.size(), at + 8 + size);
      return testsupport::Bytes(b.begin() + static_cast<long>(at) + 8, b.begin() + static_cast<long>(end));
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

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

  // A WMA script that cannot be started ends the run with the encoder's text, as the conversion's own error.
  const std::string script = dir_.File("wmcmd");
  testsupport::WriteText(script, "kein Programm");
  fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write);
  TSongConversion toWma(db_, messages_);
  toWma.WMAScript = script;
  toWma.Format = mfWMA;
  try {
    toWma.ConvertSongs(index);
    FAIL();
  } catch (const ESongConversion& e) {
    EXPECT_STREQ(e.what(), "Fehler beim Starten der Konsole");
  }
  EXPECT_TRUE(fs::exists(wav));
  EXPECT_FALSE(fs::exists(dir_.File("leise.wma")));
  EXPECT_FALSE(db_.Busy());
  // A CD song without a copy in the cache ends the run without a message.
  TID3Tag cd = db_.Songs(index);
  cd.FileName = ":1234ABCD:\\lied.wav";
  db_.AddSong(cd.FileName, cd, false, true);
  EXPECT_EQ(conversion_.ConvertSongs(IndexOf(cd.FileName)), 0);
  EXPECT_TRUE(messages_.Texts(TMessageCallKind::mcErr).empty());

  // With a copy in the song cache, the copy is converted and the cache names the new file.
  db_.SetMP3MoveRootDir(dir_.File("cache") + "/");
  db_.ClearCacheList();
  std::string copy;
  ASSERT_FALSE(db_.GetCachePath(db_.Songs(IndexOf(cd.FileName)), copy));
  ASSERT_FALSE(copy.empty());
  fs::create_directories(fs::path(copy).parent_path());
  testsupport::WriteToneWav(copy, 44100, 2, 1.0);
  db_.ClearCacheList();
  EXPECT_EQ(conversion_.ConvertSongs(IndexOf(cd.FileName)), 1);
  const std::string converted = fs::path(copy).replace_extension(".mp3").string();
  EXPECT_FALSE(fs::exists(copy));
  std::string now;
  EXPECT_TRUE(db_.GetCachePath(db_.Songs(IndexOf(cd.FileName)), now));
  EXPECT_EQ(now, converted);
  EXPECT_EQ(db_.Songs(IndexOf(cd.FileName)).Bitrate, 128);
}

// "Song konvertieren" from the database menu, wired as the program wires it:
// the format is asked, and the progress window's cancel comes in the middle of
// the conversion. The source stays byte for byte, and nothing is left beside it.
TEST_F(SongConversionTest, ACancelHalfWayThroughTheMenuLeavesTheSourceAndNoPart) {
  TMemorySongListView view;
  db_.SetSongListView(&view);
  db_.OnConvertSongs = [this](TComponent*, int selection) {
    TSongConversion conversion(db_, messages_);
    conversion.BladeEncFile = MELVOX_BLADEENC_PATH;
    conversion.WMAScript = MELVOX_WMCMD_PATH;
    try {
      conversion.ConvertSongs(selection);
    } catch (const ESongConversion& e) {
      messages_.ErrMessage(e.what());
    }
  };
  struct TCase {
    const char* name;
    int choice;       // "Wave", "MP3", "WMA"
    const char* ext;  // the source's kind
    const char* target;
  };
  // An MP2 becomes an MP3 through a temporary WAV; its cancel comes while the MP3 is written.
  const TCase cases[] = {{"wav-nach-mp3", 1, ".wav", ".mp3"},
                         {"mp3-nach-wav", 0, ".mp3", ".wav"},
                         {"wav-nach-wma", 2, ".wav", ".wma"},
                         {"mp2-nach-mp3", 1, ".mp2", ".mp3"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string ext = c.ext;
    std::string source = dir.File(c.name + ext);
    if (ext == ".mp3") {
      source = testsupport::EncodeMp3(dir, c.name + ext, "-b 128", 44100, 2, 20.0);
      ASSERT_FALSE(source.empty());
    } else if (ext == ".mp2") {
      ASSERT_TRUE(testsupport::RunChecked("ffmpeg -v error -i " + testsupport::ShellQuote(testsupport::ToneWav(44100, 2, 20.0)) +
                                          " -c:a mp2 -b:a 192k " + testsupport::ShellQuote(source)));
    } else {
      testsupport::WriteToneWav(source, 44100, 2, 60.0);
    }
    const testsupport::Bytes before = testsupport::ReadAll(source);
    const int index = AddSong(source);
    for (int i = 0; i < db_.Count(); ++i) view.SetSelected(i, i == index);

    // The first report is the song's own step; the cancel comes with a report from inside the conversion.
    int reports = 0;
    bool cancelled = false;
    db_.OnProgress = [&](TComponent*, int, int, int curSub, int maxSub, TProgressType, const std::string&) {
      ++reports;
      const bool inside = c.choice == 1 ? maxSub == 100 && curSub >= 50 : reports >= 2;
      if (inside && !cancelled) {
        cancelled = true;
        db_.CancelOperation();
      }
    };
    messages_.AnswerChoice(c.choice);
    ASSERT_TRUE(db_.Menu().FindCommand(dbcConvert)->Click());
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(messages_.PendingAnswers(), 0u);
    EXPECT_TRUE(messages_.Texts(TMessageCallKind::mcErr).empty());
    EXPECT_FALSE(db_.Busy());
    ASSERT_TRUE(fs::exists(source));
    EXPECT_EQ(testsupport::ReadAll(source), before);
    EXPECT_EQ(db_.Songs(IndexOf(source)).FileName, source);
    EXPECT_FALSE(fs::exists(fs::path(source).replace_extension(c.target)));
    for (const auto& e : fs::directory_iterator(dir.Path()))
      EXPECT_EQ(e.path().string(), source) << "left beside the source";
    db_.RemoveSong(IndexOf(source));
  }
}

TEST_F(SongConversionTest, TheFormatIsAskedOnceARunAndWaveIsTheDecodersPcm) {
  const std::string one = dir_.File("eins.wav");
  const std::string two = dir_.File("zwei.wav");
  testsupport::WriteToneWav(one, 44100, 2, 2.0);
  testsupport::WriteToneWav(two, 44100, 2, 2.0);
  AddSong(one);
  AddSong(two);
  messages_.AnswerChoice(1);  // one answer only: a second question would fail the run
  EXPECT_EQ(conversion_.ConvertSongs(kSelectAll), 2);
  EXPECT_EQ(messages_.Texts(TMessageCallKind::mcChoose).size(), 1u);
  const std::string mp3 = dir_.File("eins.mp3");
  ASSERT_TRUE(fs::exists(mp3));
  ASSERT_TRUE(fs::exists(dir_.File("zwei.mp3")));

  // Back to WAV through the plug-in: the samples are those the decoder gives.
  const std::string reference = dir_.File("referenz.wav");
  ASSERT_EQ(testsupport::Run(std::string(MELVOX_CLI_PATH) + " decode " + testsupport::ShellQuote(mp3) + " " +
                             testsupport::ShellQuote(reference) + " >/dev/null 2>&1"),
            0);
  TSongConversion toWave(db_, messages_);
  toWave.Format = mfWave;
  TID3Tag tag;
  ASSERT_TRUE(toWave.ConvertFile(mp3, tag));
  const testsupport::Bytes expected = WaveData(reference);
  const testsupport::Bytes got = WaveData(dir_.File("eins.wav"));
  ASSERT_GT(expected.size(), 44100u * 4);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

// The options page stores its channel list as the library's modes (3 mono,
// 0 joint stereo, 2 separate stereo); each still converts the matching WAV.
TEST_F(SongConversionTest, TheOptionsChannelChoicesConvertTheirWaves) {
  conversion_.Format = mfMP3;
  const std::pair<std::int32_t, int> choices[] = {{3, 1}, {0, 2}, {2, 2}, {1, 1}};
  for (const auto& [stored, channels] : choices) {
    SCOPED_TRACE(stored);
    db_.MP3EncoderSettings.Channels = stored;
    const std::string wav = dir_.File("kanal" + std::to_string(stored) + ".wav");
    testsupport::WriteToneWav(wav, 44100, channels, 1.0);
    EXPECT_EQ(conversion_.ConvertSongs(AddSong(wav)), 1);
    const std::string mp3 = dir_.File("kanal" + std::to_string(stored) + ".mp3");
    ASSERT_TRUE(fs::exists(mp3));
    TID3Tag tag;
    TReadID3TagOptions options;
    ReadID3Tag(mp3, tag, options);
    EXPECT_EQ(tag.ChannelMode, channels == 1 ? 1 : 3) << tag.FormatText;
  }
  // Mono chosen, a stereo WAV: refused as before.
  db_.MP3EncoderSettings.Channels = 3;
  const std::string stereo = dir_.File("stereo.wav");
  testsupport::WriteToneWav(stereo, 44100, 2, 1.0);
  EXPECT_THROW(conversion_.ConvertSongs(AddSong(stereo)), ESongConversion);
  EXPECT_TRUE(fs::exists(stereo));
}

// WMA settings the encoder cannot take end the command before any song is touched, saying why.
TEST_F(SongConversionTest, UnusableWmaSettingsAreRefusedBeforeAnySong) {
  const std::string wav = dir_.File("lied.wav");
  testsupport::WriteToneWav(wav, 44100, 2, 1.0);
  const int index = AddSong(wav);
  const auto refusal = [&](const std::string& script) -> std::string {
    TSongConversion toWma(db_, messages_);
    toWma.WMAScript = script;
    toWma.Format = mfWMA;
    try {
      toWma.ConvertSongs(index);
    } catch (const ESongConversion& e) {
      return e.what();
    }
    return "";
  };
  db_.WMAEncoderSettings.Codec = static_cast<std::uint8_t>(TCodec::cCBRProfessional);
  db_.WMAEncoderSettings.Bitrate = 128;
  EXPECT_EQ(refusal(MELVOX_WMCMD_PATH),
            "Den Codec WMA9PRO kann der WMA-Encoder auf diesem System nicht erzeugen. Konvertieren in WMA ist nicht "
            "möglich.");
  db_.WMAEncoderSettings.Codec = static_cast<std::uint8_t>(TCodec::cCBRStandard);
  db_.WMAEncoderSettings.SampleRateKHz = 22;
  EXPECT_EQ(refusal(MELVOX_WMCMD_PATH),
            "Die WMA-Einstellungen WMA9STD 128_22_2 sind ungültig. Konvertieren in WMA ist nicht möglich.");
  db_.WMAEncoderSettings.SampleRateKHz = 44;
  EXPECT_EQ(refusal(dir_.File("nicht-da")),
            "Der WMA-Encoder wmcmd wurde nicht gefunden. Konvertieren in WMA ist nicht möglich.");
  EXPECT_TRUE(fs::exists(wav));
  EXPECT_FALSE(db_.Busy());
  EXPECT_EQ(refusal(MELVOX_WMCMD_PATH), "");
  EXPECT_TRUE(fs::exists(dir_.File("lied.wma")));
}

}  // namespace
