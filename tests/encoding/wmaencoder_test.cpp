// The WMA encoder: the settings and the script's arguments as the caller
// builds them, and real encodings through our script and ffmpeg.

#include "encoding/wmaencoder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "metadata/readid3tag.h"
#include "metadata/saveid3tag.h"
#include "support/audiofiles.h"
#include "support/testfiles.h"
#include "support/wavfiles.h"

namespace {

namespace fs = std::filesystem;

// A single encoder is walked through several codecs. SettingText joins the bitrate, or Q and the
// quality for quality codecs, with the sample rate in kHz and a 2, using underscores. Some codecs
// also append BitDepth. IsValidSetting must accept or reject each combination as the assertions
// below pin it.
TEST(WMASettings, ListsAndValidity) {
  // One entry per codec in TCodec order, because the loop indexes it by the codec's number up to
  // kCodecCount. The last two codecs have empty setting lists.
  const std::size_t counts[] = {39, 54, 7, 4, 8, 33, 7, 10, 42, 0, 0};
  for (int c = 0; c < kCodecCount; ++c) EXPECT_EQ(AllowedSettings(static_cast<TCodec>(c)).size(), counts[c]) << c;

  // A default encoder is already valid, so callers can encode without choosing a setting first.
  TWMAEncoder e;
  EXPECT_TRUE(e.IsValidSetting());
  EXPECT_EQ(e.SettingText(), "64_44_2");
  e.Codec = TCodec::cVBRLossless;
  e.Quality = 100;
  EXPECT_TRUE(e.IsValidSetting());
  // The trailing 16 comes from the default BitDepth, which lossless includes in its text even
  // though the test never set it.
  EXPECT_EQ(e.SettingText(), "Q100_44_2_16");
  e.BitDepth = 24;
  // 24 bit at 96 kHz stays a valid lossless combination.
  e.SampleRateKHz = 96;
  EXPECT_TRUE(e.IsValidSetting());
  e.Quality = 98;  // lossless knows quality 100 only
  EXPECT_FALSE(e.IsValidSetting());
  // Standard VBR leaves the bit depth out of its text although BitDepth is still 24 from above.
  e.Codec = TCodec::cVBRStandard;
  e.Quality = 75;
  e.SampleRateKHz = 44;
  EXPECT_EQ(e.SettingText(), "Q75_44_2");
  EXPECT_TRUE(e.IsValidSetting());
  e.Codec = TCodec::cCBRProfessional;
  e.Bitrate = 192;
  e.SampleRateKHz = 48;
  e.BitDepth = 24;
  EXPECT_EQ(e.SettingText(), "192_48_2_24");
  // Peak VBR with bitrate 64 at 44 kHz is not an allowed combination. With this setting Encode
  // returns false even for an existing file.
  e.Codec = TCodec::cPeakVBRStandard;
  e.Bitrate = 64;
  e.SampleRateKHz = 44;
  EXPECT_FALSE(e.IsValidSetting());
  EXPECT_FALSE(e.Encode("/etc/hostname", "", "", ""));

  // EncoderCanMake separates codecs that have settings from those the script can actually produce.
  // The refused professional codec comes back in the encode test below.
  EXPECT_TRUE(EncoderCanMake(TCodec::cCBRStandard));
  EXPECT_TRUE(EncoderCanMake(TCodec::cCBRNone));
  EXPECT_FALSE(EncoderCanMake(TCodec::cCBRProfessional));
  EXPECT_FALSE(EncoderCanMake(TCodec::cVBRLossless));
  EXPECT_FALSE(EncoderCanMake(TCodec::cCBRVoice));
}

// EscapeScriptText keeps each text as one script argument. Empty becomes "-", a leading dash gets
// a space so it is not taken as an option, and each double quote becomes two single quotes.
TEST(WMASettings, TextsReachTheScriptAsSingleArguments) {
  EXPECT_EQ(EscapeScriptText(""), "-");
  EXPECT_EQ(EscapeScriptText("-rm"), " -rm");
  EXPECT_EQ(EscapeScriptText("Sag \"Hallo\""), "Sag ''Hallo''");
  TWMAEncoder e;
  TID3Tag tag;
  tag.PlayCount = 3;
  tag.Album = "Platte";
  tag.Year = "1999";
  // The argument order is input, output, title, artist, tag. The shell-like title and the dashed
  // artist must each come back as exactly one escaped list entry.
  const auto args = e.Arguments("in.wav", "out.wma", "\"; rm -rf ~; \"", "-Künstler", tag);
  // Mode 1 is the default two-pass value. The empty description turns into "-". The rating field
  // carries the play count, then the album and year lines joined by CRLF.
  const std::vector<std::string> expected = {
      "-a_codec", "WMA9STD", "-a_mode", "1", "-a_setting", "64_44_2", "-audioonly", "-author", " -Künstler",
      "-title", "''; rm -rf ~; ''", "-copyright", "Kodiert mit Melvox", "-description", "-",
      "-rating", "3\r\nAlbum: Platte\r\nYear: 1999", "-input", "in.wav", "-output", "out.wma"};
  EXPECT_EQ(args, expected);
  // Index 3 is the value after -a_mode, so switching off two-pass shows up there as "0".
  e.Use2Pass = false;
  EXPECT_EQ(e.Arguments("a", "b", "", "", tag)[3], "0");
  // Lossless changes the codec name and uses mode 2, and its setting text carries the bit depth.
  e.Codec = TCodec::cVBRLossless;
  e.Quality = 100;
  const auto lossless = e.Arguments("a", "b", "", "", tag);
  EXPECT_EQ(std::vector<std::string>(lossless.begin(), lossless.begin() + 6),
            (std::vector<std::string>{"-a_codec", "WMA9LSL", "-a_mode", "2", "-a_setting", "Q100_44_2_16"}));
}

// Each test gets a fresh temporary directory and an encoder whose ScriptName is the script path
// fixed at build time.
class WMAEncodeTest : public ::testing::Test {
protected:
  WMAEncodeTest() { encoder_.ScriptName = std::string(MELVOX_WMCMD_PATH); }
  // Collects dot-prefixed names in the temporary directory. The tests expect none, so the encoder
  // must leave no hidden working files, on success or failure.
  std::vector<std::string> Hidden() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.Path()))
      if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
  }
  testsupport::TempDir dir_;
  TWMAEncoder encoder_;
};

// An empty output path makes Encode write quelle.wma beside quelle.wav. The album reaches the WMA
// only through the tag saved in the source, because Encode receives just the title and artist.
TEST_F(WMAEncodeTest, EncodesWithTheSourcesTagAndLength) {
  const std::string wav = dir_.File("quelle.wav");
  testsupport::WriteToneWav(wav, 44100, 2, 4.0);
  TID3Tag tag;
  tag.FileName = wav;
  tag.Title = "Ein \"Titel\"";
  tag.Artist = "-Sängerin";
  tag.Album = "Platte";
  ASSERT_TRUE(SaveID3Tag(wav, tag, false, false));
  std::vector<int> percents;
  encoder_.OnWait = [&](TWMAEncoder&, int p) { percents.push_back(p); };
  ASSERT_TRUE(encoder_.Encode(wav, "", tag.Title, tag.Artist)) << encoder_.LastError();
  const std::string wma = dir_.File("quelle.wma");
  ASSERT_TRUE(fs::exists(wma));
  ASSERT_FALSE(percents.empty());
  // The last progress value reported through OnWait must be 100.
  EXPECT_EQ(percents.back(), 100);
  TID3Tag back;
  TReadID3TagOptions options;
  ReadID3Tag(wma, back, options);
  EXPECT_EQ(back.Title, "Ein \"Titel\"");
  EXPECT_EQ(back.Artist, "-Sängerin");
  EXPECT_EQ(back.Album, "Platte");
  // The 4 s tone must come back within one second.
  EXPECT_NEAR(static_cast<double>(back.Length), 4.0, 1.0);
  EXPECT_NE(back.FormatText.find("Windows Media Audio"), std::string::npos) << back.FormatText;
  EXPECT_TRUE(Hidden().empty());
}

// A setting can be valid yet unproducible: Encode must then fail, give a reason and write nothing.
// The two-minute source keeps the second encode running while OnWait cancels it.
TEST_F(WMAEncodeTest, RefusedCodecAndCancelLeaveNoOutput) {
  const std::string wav = dir_.File("lang.wav");
  testsupport::WriteToneWav(wav, 44100, 2, 120.0);
  encoder_.Codec = TCodec::cCBRProfessional;
  encoder_.Bitrate = 128;
  encoder_.BitDepth = 16;
  ASSERT_TRUE(encoder_.IsValidSetting());
  EXPECT_FALSE(encoder_.Encode(wav, dir_.File("pro.wma"), "", ""));
  // LastError must contain the refusal phrase, and the stream shows the full text if it does not.
  EXPECT_NE(encoder_.LastError().find("nicht erzeugt werden"), std::string::npos) << encoder_.LastError();
  EXPECT_FALSE(fs::exists(dir_.File("pro.wma")));

  encoder_.Codec = TCodec::cCBRStandard;
  encoder_.Bitrate = 64;
  // Cancel is called on the encoder handed to the callback, from inside the wait loop.
  encoder_.OnWait = [](TWMAEncoder& e, int) { e.Cancel(); };
  EXPECT_FALSE(encoder_.Encode(wav, dir_.File("abbruch.wma"), "", ""));
  EXPECT_FALSE(fs::exists(dir_.File("abbruch.wma")));
  // Neither the refusal nor the cancel may leave hidden temporary files.
  EXPECT_TRUE(Hidden().empty());
}

// An MP3 made by lame becomes a WMA that ffmpeg decodes whole, as long as the
// source, with the title, artist and album of the source's tag in its header.
TEST_F(WMAEncodeTest, AnMp3BecomesAWmaFFmpegPlaysWithItsTexts) {
  const std::string mp3 = testsupport::EncodeMp3(dir_, "quelle.mp3", "-b 128", 44100, 2, 5.0);
  ASSERT_FALSE(mp3.empty());
  TID3Tag tag;
  tag.FileName = mp3;
  tag.Title = "Nordwind";
  tag.Artist = "Polarlicht";
  tag.Album = "Leuchtturm";
  ASSERT_TRUE(SaveID3Tag(mp3, tag, false, false));
  ASSERT_TRUE(encoder_.Encode(mp3, "", tag.Title, tag.Artist)) << encoder_.LastError();
  const std::string wma = dir_.File("quelle.wma");
  std::string probe;
  // ffprobe prints one key=value line per field, and the checks below search that text for codec,
  // container, tags and duration.
  ASSERT_EQ(testsupport::Run("ffprobe -v error -show_entries format=format_name,duration:format_tags=title,artist,album"
                             ":stream=codec_name -of default=nw=1 " + testsupport::ShellQuote(wma),
                             &probe),
            0)
      << probe;
  EXPECT_NE(probe.find("codec_name=wmav2"), std::string::npos) << probe;
  EXPECT_NE(probe.find("format_name=asf"), std::string::npos) << probe;
  EXPECT_NE(probe.find("TAG:title=Nordwind"), std::string::npos) << probe;
  EXPECT_NE(probe.find("TAG:artist=Polarlicht"), std::string::npos) << probe;
  EXPECT_NE(probe.find("TAG:album=Leuchtturm"), std::string::npos) << probe;
  const std::size_t at = probe.find("duration=");
  ASSERT_NE(at, std::string::npos) << probe;
  // The value starts after the nine characters of "duration=", and stod stops reading at the line
  // end.
  EXPECT_NEAR(std::stod(probe.substr(at + 9)), 5.0, 0.2) << probe;
  // Decoded to the end without an error, and as long as the source.
  std::string decoded;
  ASSERT_EQ(testsupport::Run("ffmpeg -v error -i " + testsupport::ShellQuote(wma) + " -f s16le -ac 2 -ar 44100 - | wc -c",
                             &decoded),
            0);
  // wc -c counts bytes of 16-bit stereo PCM, 4 bytes per frame, so 5 s at 44100 Hz is 882000
  // bytes.
  const double seconds = std::stod(decoded) / (44100.0 * 4);
  EXPECT_NEAR(seconds, 5.0, 0.2) << decoded;
}

}  // namespace
