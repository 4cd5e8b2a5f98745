// The core's 16-bit output against libmpg123's for files made at test time by
// lame, twolame and ffmpeg: no sample may differ by more than 1, and the RMS of the
// difference stays at or below 0.1.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "decoder_test_support.h"
#include "support/testfiles.h"

namespace {

using testsupport::ShellQuote;

struct TEncodeCase {
  const char* name;
  int rate;
  int channels;
  const char* tool;     // lame, twolame or ffmpeg
  const char* options;  // between the tool and the file names
};

std::string EncodeCommand(const TEncodeCase& c, const std::string& wav, const std::string& out) {
  const std::string tool = c.tool;
  if (tool == "ffmpeg")
    return "ffmpeg -v error -y -i " + ShellQuote(wav) + " " + c.options + " " + ShellQuote(out);
  if (tool == "lame")
    return "lame --quiet " + std::string(c.options) + " " + ShellQuote(wav) + " " + ShellQuote(out);
  return "twolame --quiet " + std::string(c.options) + " " + ShellQuote(wav) + " " + ShellQuote(out);
}

// True when the file's first frame is a LAME/Xing information frame, which
// libmpg123 consumes as metadata while the core decodes it (as silence).
bool StartsWithInfoFrame(const std::string& file) {
  const testsupport::Bytes b = testsupport::ReadAll(file);
  const std::size_t n = std::min<std::size_t>(b.size(), 200);
  for (std::size_t i = 0; i + 4 <= n; ++i) {
    if (std::memcmp(b.data() + i, "Xing", 4) == 0 || std::memcmp(b.data() + i, "Info", 4) == 0)
      return true;
  }
  return false;
}

class ReferenceCompare : public ::testing::TestWithParam<TEncodeCase> {};

TEST_P(ReferenceCompare, MatchesLibmpg123) {
  const TEncodeCase& c = GetParam();
  if (!testsupport::HaveProgram(c.tool)) GTEST_SKIP() << c.tool << " fehlt";
  testsupport::TempDir dir;
  const std::string wav = dir.File("in.wav");
  const std::string mp = dir.File(std::string("out.") + (std::strcmp(c.tool, "lame") ? "mp2" : "mp3"));
  dectest::WriteTestSignal(wav, c.rate, c.channels, 1.5);
  ASSERT_EQ(testsupport::Run(EncodeCommand(c, wav, mp)), 0) << EncodeCommand(c, wav, mp);

  const dectest::TCoreResult core = dectest::DecodeCoreFile(mp);
  const dectest::TReferenceResult ref = dectest::DecodeReference(mp);
  ASSERT_TRUE(ref.ok);
  ASSERT_GT(core.frames, 10u);
  EXPECT_EQ(core.damaged, 0u);
  EXPECT_EQ(core.first.sampleRate, ref.rate);
  EXPECT_EQ(core.first.channels, c.channels);

  // Sample counts: with gapless trimming off, libmpg123 still leaves out the
  // information frame, which the core decodes like any frame (1152 or 576
  // samples of silence). Nothing else may differ.
  const std::size_t infoSamples =
      StartsWithInfoFrame(mp) ? static_cast<std::size_t>(core.pcm.size() / 2 / core.frames) : 0;
  EXPECT_EQ(core.pcm.size() / 2, ref.pcm.size() / 2 + infoSamples);

  const dectest::TDiff d = dectest::Compare(core.pcm, infoSamples, ref.pcm);
  EXPECT_GT(d.compared, static_cast<std::size_t>(c.rate));
  EXPECT_LE(d.maxAbs, 1);
  EXPECT_LE(d.rms, 0.1);
  // The comparison means something only when there is signal.
  EXPECT_GT(dectest::Rms(ref.pcm), 1000.0);
  RecordProperty("max", d.maxAbs);
  std::printf("[ %s ] max %d rms %.4f pairs %zu\n", c.name, d.maxAbs, d.rms, d.compared);
}

const TEncodeCase kCases[] = {
    {"lame_cbr32", 44100, 2, "lame", "-b 32 --resample 44.1"},
    {"lame_cbr64_joint", 44100, 2, "lame", "-b 64 -m j --resample 44.1"},
    {"lame_cbr128", 44100, 2, "lame", "-b 128"},
    {"lame_cbr192_stereo", 44100, 2, "lame", "-b 192 -m s"},
    {"lame_cbr256_forced_ms", 44100, 2, "lame", "-b 256 -m f"},
    {"lame_cbr320", 44100, 2, "lame", "-b 320"},
    {"lame_vbr", 44100, 2, "lame", "-V 2"},
    {"lame_mono", 44100, 1, "lame", "-b 96 -m m"},
    {"lame_crc", 44100, 2, "lame", "-b 160 -p"},
    {"lame_48k", 48000, 2, "lame", "-b 192"},
    {"lame_32k", 32000, 2, "lame", "-b 128"},
    {"lame_mpeg2_22050", 22050, 2, "lame", "-b 64"},
    {"lame_mpeg2_24000", 24000, 2, "lame", "-b 80"},
    {"lame_mpeg2_16000_mono", 16000, 1, "lame", "-b 32 -m m"},
    {"lame_mpeg25_11025", 11025, 2, "lame", "-b 32"},
    {"lame_mpeg25_12000", 12000, 1, "lame", "-b 24 -m m"},
    {"lame_mpeg25_8000", 8000, 2, "lame", "-b 16"},
    {"twolame_192_joint", 44100, 2, "twolame", "-b 192 -m j"},
    {"twolame_256_stereo", 48000, 2, "twolame", "-b 256 -m s"},
    {"twolame_96_mono", 32000, 1, "twolame", "-b 96 -m m"},
    {"twolame_64_stereo_44k", 44100, 2, "twolame", "-b 64 -m s"},
    {"twolame_dual", 44100, 2, "twolame", "-b 384 -m d"},
    {"twolame_mpeg2_24000", 24000, 2, "twolame", "-b 96 -m j"},
    {"twolame_mpeg2_16000_mono", 16000, 1, "twolame", "-b 48 -m m"},
    {"ffmpeg_mp2_128", 44100, 2, "ffmpeg", "-c:a mp2 -b:a 128k"},
    {"ffmpeg_mp2_32k_mono", 32000, 1, "ffmpeg", "-c:a mp2 -b:a 64k"},
    {"ffmpeg_mp2_48k", 48000, 2, "ffmpeg", "-c:a mp2 -b:a 320k"},
};

INSTANTIATE_TEST_SUITE_P(Encoders, ReferenceCompare, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
