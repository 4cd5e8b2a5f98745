// Output mode 1: the WAV file holds exactly the decoder core's PCM at the
// stream's own rate, behind an 18-byte "fmt " chunk.

#include <gtest/gtest.h>

#include <cstring>

#include "codec/mpeg/frame_header.h"
#include "plugin/plugin_test_support.h"

using namespace plugintest;
using namespace std::chrono_literals;

namespace {

// Reads n bytes at `at` as a little-endian unsigned value, shifting in from the highest byte down;
// b.at throws std::out_of_range if the bytes run past the end. Example: 0x44 0xAC with n = 2 gives
// 0xAC44 = 44100.
std::uint32_t LE(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}

// Fields the tests compare; all stay zero or empty, and SizesMatch false, when the input is not a
// RIFF/WAVE file.
struct TWav {
  std::uint32_t FmtSize = 0, Rate = 0, Channels = 0, Bits = 0, Tag = 0;
  Bytes Data;
  bool SizesMatch = false;
};

TWav ParseWav(const Bytes& f) {
  TWav w;
  if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 || std::memcmp(f.data() + 8, "WAVE", 4) != 0)
    return w;
  // The RIFF size counts everything after its own 8 bytes, so a completely written file has it
  // equal to the file size minus 8.
  w.SizesMatch = LE(f, 4, 4) + 8 == f.size();
  for (std::size_t at = 12; at + 8 <= f.size();) {
    const std::uint32_t size = LE(f, at + 4, 4);
    // The fmt fields are read at fixed offsets from the chunk start: tag at +8, channels at +10,
    // rate at +12, bits at +22, skipping byte rate and block align in between.
    if (std::memcmp(f.data() + at, "fmt ", 4) == 0) {
      w.FmtSize = size;
      w.Tag = LE(f, at + 8, 2);
      w.Channels = LE(f, at + 10, 2);
      w.Rate = LE(f, at + 12, 4);
      w.Bits = LE(f, at + 22, 2);
    } else if (std::memcmp(f.data() + at, "data", 4) == 0) {
      // The end is clamped to the file size, so a data chunk whose header claims more than was
      // written still yields the bytes that exist.
      w.Data.assign(f.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    f.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(at + 8 + size, f.size())));
    }
    // A chunk with an odd size is followed by one pad byte not counted in that size, e.g. size 17
    // advances by 8 + 17 + 1 = 26.
    at += 8 + size + (size & 1);
  }
  return w;
}

class OxWavOutput : public testing::TestWithParam<const char*> {};

// Every name not listed here, including "twolame48", selects the Layer2 song.
std::string SongByName(const std::string& name) {
  const TSongs& s = Songs();
  if (name == "lame44") return s.Tagged44;
  if (name == "lame48") return s.Rate48;
  if (name == "mpeg2mono") return s.Mpeg2;
  return s.Layer2;
}

}  // namespace

TEST_P(OxWavOutput, EqualsTheCorePcmSampleForSample) {
  if (!HaveEncoders()) GTEST_SKIP() << "lame, twolame oder sox fehlt";
  const std::string song = SongByName(GetParam());
  testsupport::TempDir dir;
  const std::string out = dir.File("out.wav");
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  // Large blocks keep the 20 ms pause per block short in total.
  ASSERT_TRUE(Ox().SetBuffers(h, 0, 262144));
  ASSERT_TRUE(Ox().SetOutputName(h, out.c_str()));
  OpenSong(h, song, 1);
  OXStreamInfo info{};
  std::int32_t size = 16;
  ASSERT_TRUE(Ox().GetInfo1(h, &info, &size));
  ASSERT_TRUE(Ox().Play(h));
  // Play returns before the conversion ends; the file is read only after the player reaches mode
  // 3, within 60 s.
  ASSERT_TRUE(WaitForMode(h, 3, 60s));
  EXPECT_EQ(Ox().LastError(h), 0);
  const TWav w = ParseWav(testsupport::ReadAll(out));
  EXPECT_TRUE(w.SizesMatch);
  // Format tag 1 is integer PCM; even the mono MPEG-2 song is expected as two channels of 16 bits.
  EXPECT_EQ(w.FmtSize, 18u);
  EXPECT_EQ(w.Tag, 1u);
  EXPECT_EQ(w.Channels, 2u);
  EXPECT_EQ(w.Bits, 16u);
  EXPECT_EQ(w.Rate, static_cast<std::uint32_t>(info.SampleRate));  // 48 kHz stays 48 kHz
  const Bytes core = CorePcm(song);
  ASSERT_FALSE(core.empty());
  // Comparing the sizes first gives a readable failure before the whole-buffer comparison.
  EXPECT_EQ(w.Data.size(), core.size());
  EXPECT_TRUE(w.Data == core);
}

INSTANTIATE_TEST_SUITE_P(Songs, OxWavOutput,
                         testing::Values("lame44", "lame48", "mpeg2mono", "twolame48"));

// A folder that does not exist makes Play fail with error 6 and leaves the player in mode 2; an
// empty name fails the same way.
TEST(OxWavOutputFailure, UnwritableFileIsError6) {
  if (!HaveEncoders()) GTEST_SKIP() << "lame fehlt";
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  ASSERT_TRUE(Ox().SetOutputName(h, "/nonexistent/folder/out.wav"));
  OpenSong(h, Songs().Plain44, 1);
  EXPECT_FALSE(Ox().Play(h));
  EXPECT_EQ(Ox().LastError(h), 6);
  EXPECT_EQ(Ox().GetPlayerMode(h), 2);
  // Without a name as well.
  ASSERT_TRUE(Ox().SetOutputName(h, ""));
  EXPECT_FALSE(Ox().Play(h));
  EXPECT_EQ(Ox().LastError(h), 6);
}

namespace {

// Converts `song` to a WAV file through output mode 1 and returns the file's content.
TWav ConvertToWav(const std::string& song, const std::string& out, std::int32_t* lengthMs = nullptr) {
  // Uses EXPECT rather than ASSERT because ASSERT can only return from a void function.
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  EXPECT_TRUE(Ox().SetBuffers(h, 0, 262144));
  EXPECT_TRUE(Ox().SetOutputName(h, out.c_str()));
  OpenSong(h, song, 1);
  // The length is read after opening and before playing, so it comes from the stream, not from the
  // conversion.
  if (lengthMs) *lengthMs = Ox().GetSize(h);
  EXPECT_TRUE(Ox().Play(h));
  EXPECT_TRUE(WaitForMode(h, 3, 60s));
  EXPECT_EQ(Ox().LastError(h), 0);
  return ParseWav(testsupport::ReadAll(out));
}

// Reads a little-endian signed 16-bit sample; `index` counts samples across both channels, so in
// stereo even indices are left and odd ones right. Example: 0xFF 0x7F gives 32767.
std::int16_t SampleAt(const Bytes& pcm, std::size_t index) {
  return static_cast<std::int16_t>(pcm[2 * index] | (pcm[2 * index + 1] << 8));
}

}  // namespace

TEST(OxWavOutputStreams, ARateChangeKeepsTheWholeSongInTheFirstRate) {
  if (!HaveEncoders()) GTEST_SKIP() << "lame fehlt";
  testsupport::TempDir dir;
  // 3 s at 44.1 kHz stereo, then 2 s at 22.05 kHz mono.
  Bytes song = testsupport::ReadAll(Songs().Plain44);
  const Bytes second = testsupport::ReadAll(Songs().Mpeg2);
  song.insert(song.end(), second.begin(), second.end());
  testsupport::WriteAll(dir.File("song.mp3"), song);
  const TWav w = ConvertToWav(dir.File("song.mp3"), dir.File("out.wav"));
  EXPECT_TRUE(w.SizesMatch);
  EXPECT_EQ(w.Rate, 44100u);

  // The first part, decoded on its own, must be an exact byte prefix of the output.
  const Bytes first = CorePcm(Songs().Plain44), low = CorePcm(Songs().Mpeg2);
  ASSERT_GT(w.Data.size(), first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), w.Data.begin()));
  // The second part at twice its rate: every second sample is one of its own, the
  // others lie between them. Its first frames carry the first part's overlap.
  const Bytes tail(w.Data.begin() + static_cast<std::ptrdiff_t>(first.size()), w.Data.end());
  // Both parts of the comparison are read as stereo pairs: frame m of the second part becomes
  // output frame 2m, so the tail is about twice as long, within 16 bytes.
  EXPECT_NEAR(static_cast<double>(tail.size()), 2.0 * static_cast<double>(low.size()), 16.0);
  std::size_t checked = 0;
  // Starts 2 * 1152 frames into the second part, past the overlap noted above; the left sample of
  // output frame 2m + 1 must equal the mean of frames m and m + 1, rounded either way, which the
  // check |2x - (a + b)| <= 1 allows.
  for (std::size_t m = 2 * 1152; 4 * m + 1 < tail.size() / 2 && 2 * m + 1 < low.size() / 2; ++m) {
    ASSERT_EQ(SampleAt(tail, 4 * m), SampleAt(low, 2 * m)) << m;
    ASSERT_EQ(SampleAt(tail, 4 * m + 1), SampleAt(low, 2 * m + 1)) << m;
    const int between = SampleAt(tail, 4 * m + 2);
    const int a = SampleAt(low, 2 * m), b = SampleAt(low, 2 * m + 2);
    ASSERT_LE(std::abs(2 * between - (a + b)), 1) << m;
    ++checked;
  }
  // Requiring over 30000 checked frames shows the loop ran through most of the song instead of
  // stopping early.
  EXPECT_GT(checked, 30000u);
}

TEST(OxWavOutputStreams, FreeFormatStreamPlaysAndMeasuresLikeItsConstantRateOriginal) {
  if (!HaveEncoders()) GTEST_SKIP() << "lame fehlt";
  testsupport::TempDir dir;
  // 48 kHz has no padding: bit-rate index 0 in every header gives a free-format
  // stream with the same frames.
  Bytes song = testsupport::ReadAll(Songs().Rate48);
  std::size_t frames = 0;
  for (std::size_t pos = 0; pos + 4 <= song.size();) {
    TFrameHeader h;
    // Builds the 32-bit header word big-endian, as it is stored in the stream.
    const std::uint32_t word = (std::uint32_t{song[pos]} << 24) | (song[pos + 1] << 16) | (song[pos + 2] << 8) | song[pos + 3];
    if (!DecodeFrameHeader(word, h)) break;
    // The high nibble of the third header byte is the bit-rate index; clearing it marks the frame
    // as free format.
    song[pos + 2] &= 0x0F;
    // Advances by the length decoded before the patch; the loop ends at the first word that does
    // not decode as a header.
    pos += 4 + static_cast<std::size_t>(h.bodyLength);
    ++frames;
  }
  // More than 50 patched frames show that the walk covered the stream rather than stopping at its
  // start.
  ASSERT_GT(frames, 50u);
  testsupport::WriteAll(dir.File("free.mp3"), song);
  std::int32_t cbrMs = 0, freeMs = 0;
  const TWav cbr = ConvertToWav(Songs().Rate48, dir.File("cbr.wav"), &cbrMs);
  const TWav free = ConvertToWav(dir.File("free.mp3"), dir.File("free.wav"), &freeMs);
  EXPECT_GT(cbrMs, 1900);
  // The free-format stream must report the same length and decode to the same bytes as its
  // constant-rate source.
  EXPECT_EQ(freeMs, cbrMs);
  EXPECT_EQ(free.Rate, 48000u);
  EXPECT_EQ(free.Data.size(), cbr.Data.size());
  EXPECT_TRUE(free.Data == cbr.Data);
}
