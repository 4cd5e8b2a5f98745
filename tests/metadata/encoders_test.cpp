// Files from real encoders and taggers, made at test time.

#include <gtest/gtest.h>

#include <filesystem>

#include "metadata/mpegheader.h"
#include "metadata/readid3tag.h"
#include "support/audiofiles.h"
#include "support/wavfiles.h"

using testsupport::HaveProgram;

using testsupport::ShellQuote;

namespace {

// Length of the generated tone. ExpectFormat lets the read length differ from it by up to one
// second, and the VBR test divides by it to get kbit/s.
constexpr double kSeconds = 10;

// The tone WAV is written once for the whole suite into a temporary directory. Each test encodes
// it with an external program, reads the result back through ReadID3Tag and compares header fields
// and tag texts.
class Encoders : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The directory must exist before Wav() is called, because Wav() and Out() build their paths
    // inside it; TearDownTestSuite removes it again.
    dir_ = std::make_unique<testsupport::TempDir>();
    // 44100 Hz stereo, so an encoder left at its default rate writes MPEG 1.0 frames at 44100 Hz.
    testsupport::WriteToneWav(Wav(), 44100, 2, kSeconds);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string Wav() { return dir_->File("tone.wav"); }
  static std::string Out(const std::string& name) { return dir_->File(name); }

  static void Need(const std::string& program) {
    if (!HaveProgram(program)) GTEST_SKIP() << program << " fehlt";
  }
  static void Make(const std::string& command) { testsupport::RunChecked(command); }
  static TID3Tag Read(const std::string& file) {
    TID3Tag tag;
    ReadID3Tag(file, tag, {});
    return tag;
  }
  static void ExpectFormat(const TID3Tag& t, const std::string& format, int bitrate, int rate) {
    EXPECT_EQ(t.FormatText, format);
    EXPECT_EQ(t.Bitrate, bitrate);
    EXPECT_EQ(t.SampleRate, rate);
    EXPECT_NEAR(t.Length, kSeconds, 1.0);
  }
  // lame's ID3v1 options for a fixed set of texts.
  static std::string LameTags() {
    // The leading and trailing spaces let the string sit between the bitrate option and the quoted
    // input path with no extra separators.
    return " --id3v1-only --tt Waterloo --ta Abba --tl Gold --ty 1974 --tn 3 --tg Pop ";
  }
  static void ExpectTexts(const TID3Tag& t) {
    EXPECT_EQ(t.Title, "Waterloo");
    EXPECT_EQ(t.Artist, "Abba");
    EXPECT_EQ(t.Album, "Gold");
    EXPECT_EQ(t.Year, "1974");
    EXPECT_EQ(t.Track, 3);
    // The genre name Pop given to the encoders is stored as number 13 of the ID3v1 genre list.
    EXPECT_EQ(t.Genre, 13);
  }

  static std::unique_ptr<testsupport::TempDir> dir_;
};
std::unique_ptr<testsupport::TempDir> Encoders::dir_;

}  // namespace

TEST_F(Encoders, LameConstantBitrate) {
  Need("lame");
  Make("lame --quiet -b 128" + LameTags() + ShellQuote(Wav()) + " " + ShellQuote(Out("cbr.mp3")));
  const TID3Tag t = Read(Out("cbr.mp3"));
  ExpectFormat(t, "MPEG 1.0 Layer III", 128, 44100);
  // An MPEG 1 Layer III frame is 144 × bitrate / sample rate bytes, plus one padding byte. 144 ×
  // 128000 / 44100 = 417.96, so unpadded frames are 417 bytes and padded ones 418.
  EXPECT_TRUE(t.FrameLength == 417 || t.FrameLength == 418);
  EXPECT_EQ(t.ChannelMode, 3);
  EXPECT_FALSE(t.CRCProtected);
  ExpectTexts(t);
}

TEST_F(Encoders, LameVariableBitrateWithXing) {
  Need("lame");
  const std::string file = Out("vbr.mp3");
  Make("lame --quiet -V 2" + LameTags() + ShellQuote(Wav()) + " " + ShellQuote(file));
  const TID3Tag t = Read(file);
  // TDebugData reflects the read just done; lame's -V output carries a Xing header.
  EXPECT_EQ(TDebugData.VbrName, "Xing");
  EXPECT_EQ(t.FormatText, "MPEG 1.0 Layer III");
  EXPECT_EQ(t.SampleRate, 44100);
  EXPECT_NEAR(t.Length, kSeconds, 1.0);
  // Average bitrate from the file size: drop the 128-byte ID3v1 tag, then take bytes × 8 / 10 s /
  // 1000. A 200128-byte file gives 160 kbit/s, and the read value may then lie between 144 and
  // 176.
  const double kbit = static_cast<double>(std::filesystem::file_size(file) - 128) * 8 / kSeconds / 1000;
  EXPECT_NEAR(t.Bitrate, kbit, kbit * 0.1);
  ExpectTexts(t);
}

TEST_F(Encoders, LameLowerSampleRatesMonoAndCrc) {
  Need("lame");
  // With --resample 22.05 lame writes MPEG 2 frames of 72 × bitrate / rate bytes. 72 × 64000 /
  // 22050 = 208.98, hence 208 or 209.
  Make("lame --quiet -b 64 --resample 22.05 " + ShellQuote(Wav()) + " " + ShellQuote(Out("m2.mp3")));
  TID3Tag t = Read(Out("m2.mp3"));
  ExpectFormat(t, "MPEG 2.0 Layer III", 64, 22050);
  EXPECT_TRUE(t.FrameLength == 208 || t.FrameLength == 209);

  // At 11025 Hz lame writes MPEG 2.5 frames, and 72 × 32000 / 11025 = 208.98 gives the same two
  // lengths.
  Make("lame --quiet -b 32 --resample 11.025 " + ShellQuote(Wav()) + " " + ShellQuote(Out("m25.mp3")));
  t = Read(Out("m25.mp3"));
  ExpectFormat(t, "MPEG 2.5 Layer III", 32, 11025);
  EXPECT_TRUE(t.FrameLength == 208 || t.FrameLength == 209);

  Make("lame --quiet -m m -b 96 " + ShellQuote(Wav()) + " " + ShellQuote(Out("mono.mp3")));
  t = Read(Out("mono.mp3"));
  ExpectFormat(t, "MPEG 1.0 Layer III", 96, 44100);
  EXPECT_EQ(t.ChannelMode, 1);

  // -p makes lame protect each frame with a CRC.
  Make("lame --quiet -p -b 160 " + ShellQuote(Wav()) + " " + ShellQuote(Out("crc.mp3")));
  t = Read(Out("crc.mp3"));
  ExpectFormat(t, "MPEG 1.0 Layer III", 160, 44100);
  EXPECT_TRUE(t.CRCProtected);
}

TEST_F(Encoders, FfmpegLayerIIIAndLayerII) {
  Need("ffmpeg");
  // -write_id3v1 1 makes ffmpeg's mp3 muxer add an ID3v1 tag, and its texts must match the ones
  // lame writes.
  Make("ffmpeg -v error -y -i " + ShellQuote(Wav()) +
       " -c:a libmp3lame -b:a 192k -write_id3v1 1 -metadata title=Waterloo"
       " -metadata artist=Abba -metadata album=Gold -metadata date=1974 -metadata track=3"
       " -metadata genre=Pop " + ShellQuote(Out("ff.mp3")));
  TID3Tag t = Read(Out("ff.mp3"));
  ExpectFormat(t, "MPEG 1.0 Layer III", 192, 44100);
  ExpectTexts(t);

  Make("ffmpeg -v error -y -i " + ShellQuote(Wav()) + " -c:a mp2 -b:a 224k " + ShellQuote(Out("ff.mp2")));
  ExpectFormat(Read(Out("ff.mp2")), "MPEG 1.0 Layer II", 224, 44100);
}

TEST_F(Encoders, TwolameLayerII) {
  Need("twolame");
  Make("twolame --quiet -b 160 " + ShellQuote(Wav()) + " " + ShellQuote(Out("two.mp2")));
  const TID3Tag t = Read(Out("two.mp2"));
  ExpectFormat(t, "MPEG 1.0 Layer II", 160, 44100);
  // Layer II frames are also 144 × bitrate / rate bytes. 144 × 160000 / 44100 = 522.45, so 522 or
  // 523.
  EXPECT_TRUE(t.FrameLength == 522 || t.FrameLength == 523);
}

TEST_F(Encoders, MutagenLargePictureAndUtf16Text) {
  Need("lame");
  // A missing interpreter or module gives a non-zero exit and skips the test.
  if (testsupport::Run("/usr/bin/python3 -c 'import mutagen' 2>/dev/null") != 0) GTEST_SKIP() << "mutagen fehlt";
  const std::string file = Out("tagged.mp3");
  Make("lame --quiet -b 128 " + ShellQuote(Wav()) + " " + ShellQuote(file));
  // ID3v2.3 whose first frame is UTF-16 text, a 400 KB picture, and an ID3v1 copy.
  const std::string script =
      "import sys\n"
      "from mutagen.id3 import ID3, TIT2, TPE1, TALB, TYER, TRCK, TCON, APIC\n"
      "t = ID3()\n"
      "t.add(TIT2(encoding=1, text='Waterloo'))\n"
      "t.add(TPE1(encoding=1, text='Abba'))\n"
      "t.add(TALB(encoding=1, text='Gold'))\n"
      "t.add(TYER(encoding=0, text='1974'))\n"
      "t.add(TRCK(encoding=0, text='3'))\n"
      "t.add(TCON(encoding=0, text='Pop'))\n"
      "t.add(APIC(encoding=0, mime='image/png', type=3, desc='', data=bytes([0xFF, 0xFB]) * 200000))\n"
      "t.save(sys.argv[1], v1=2, v2_version=3)\n";
  testsupport::WriteText(Out("tag.py"), script);
  Make("/usr/bin/python3 " + ShellQuote(Out("tag.py")) + " " + ShellQuote(file));
  const auto bytes = testsupport::ReadAll(file);
  // The tag must lead the file, or the check at the end would not test a search behind a large
  // leading tag.
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "ID3");
  ASSERT_GT(std::filesystem::file_size(file), 400000u);
  const TID3Tag t = Read(file);
  ExpectFormat(t, "MPEG 1.0 Layer III", 128, 44100);
  // The search has to pass over the 400000 picture bytes, which repeat one two-byte pattern, and
  // land on the first frame behind the tag.
  EXPECT_GT(TDebugData.HeaderPos, 400000);
  ExpectTexts(t);
}
