// Output mode 1: the WAV file holds exactly the decoder core's PCM at the
// stream's own rate, behind an 18-byte "fmt " chunk.

#include <gtest/gtest.h>

#include <cstring>

#include "plugin/plugin_test_support.h"

using namespace plugintest;
using namespace std::chrono_literals;

namespace {

std::uint32_t LE(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}

struct TWav {
  std::uint32_t FmtSize = 0, Rate = 0, Channels = 0, Bits = 0, Tag = 0;
  Bytes Data;
  bool SizesMatch = false;
};

TWav ParseWav(const Bytes& f) {
  TWav w;
  if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 || std::memcmp(f.data() + 8, "WAVE", 4) != 0)
    return w;
  w.SizesMatch = LE(f, 4, 4) + 8 == f.size();
  for (std::size_t at = 12; at + 8 <= f.size();) {
    const std::uint32_t size = LE(f, at + 4, 4);
    if (std::memcmp(f.data() + at, "fmt ", 4) == 0) {
      w.FmtSize = size;
      w.Tag = LE(f, at + 8, 2);
      w.Channels = LE(f, at + 10, 2);
      w.Rate = LE(f, at + 12, 4);
      w.Bits = LE(f, at + 22, 2);
    } else if (std::memcmp(f.data() + at, "data", 4) == 0) {
      w.Data.assign(f.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    f.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(at + 8 + size, f.size())));
    }
    at += 8 + size + (size & 1);
  }
  return w;
}

class OxWavOutput : public testing::TestWithParam<const char*> {};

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
  ASSERT_TRUE(WaitForMode(h, 3, 20s));
  EXPECT_EQ(Ox().LastError(h), 0);
  const TWav w = ParseWav(testsupport::ReadAll(out));
  EXPECT_TRUE(w.SizesMatch);
  EXPECT_EQ(w.FmtSize, 18u);
  EXPECT_EQ(w.Tag, 1u);
  EXPECT_EQ(w.Channels, 2u);
  EXPECT_EQ(w.Bits, 16u);
  EXPECT_EQ(w.Rate, static_cast<std::uint32_t>(info.SampleRate));  // 48 kHz stays 48 kHz
  const Bytes core = CorePcm(song);
  ASSERT_FALSE(core.empty());
  EXPECT_EQ(w.Data.size(), core.size());
  EXPECT_TRUE(w.Data == core);
}

INSTANTIATE_TEST_SUITE_P(Songs, OxWavOutput,
                         testing::Values("lame44", "lame48", "mpeg2mono", "twolame48"));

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
