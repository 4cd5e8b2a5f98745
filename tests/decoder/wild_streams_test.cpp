// Streams from the wild: channel modes that switch between mono, stereo and dual
// channel every few frames, and free-format Layer III and Layer II streams. The
// core must give libmpg123's frame count and stay within 1 LSB of its output.

#include <gtest/gtest.h>

#include "decoder_test_support.h"
#include "codec/mpeg/frame_header.h"
#include "support/audiofiles.h"

namespace {

using testsupport::Bytes;
using testsupport::ShellQuote;

std::uint32_t WordAt(const Bytes& b, std::size_t pos) {
  return (std::uint32_t{b[pos]} << 24) | (std::uint32_t{b[pos + 1]} << 16) | (std::uint32_t{b[pos + 2]} << 8) |
         b[pos + 3];
}

// The frames of a constant bit-rate stream without a leading tag, each as bytes.
std::vector<Bytes> SplitFrames(const Bytes& stream) {
  std::vector<Bytes> frames;
  std::size_t pos = 0;
  TFrameHeader h;
  while (pos + 4 <= stream.size() && DecodeFrameHeader(WordAt(stream, pos), h) && !h.freeFormat) {
    const std::size_t end = std::min(stream.size(), pos + 4 + static_cast<std::size_t>(h.bodyLength));
    frames.emplace_back(stream.begin() + static_cast<long>(pos), stream.begin() + static_cast<long>(end));
    pos = end;
  }
  return frames;
}

// Mono, stereo and dual channel in turn, a few frames each; every switch between
// two of them occurs.
char ModeOfFrame(std::size_t frame) {
  static const std::string kPattern = "mmmddddsssmmsssssdddmmmsdm";
  return kPattern[frame % kPattern.size()];
}

class WildStreams : public ::testing::Test {
protected:
  void SetUp() override {
    if (!testsupport::HaveProgram("lame") || !testsupport::HaveProgram("twolame"))
      GTEST_SKIP() << "lame oder twolame fehlt";
    dectest::WriteTestSignal(dir.File("stereo.wav"), 44100, 2, 3.0);
    dectest::WriteTestSignal(dir.File("mono.wav"), 44100, 1, 3.0);
  }
  Bytes Encode(const std::string& command, const std::string& input, const std::string& name) {
    const std::string out = dir.File(name);
    testsupport::RunChecked(command + " " + ShellQuote(dir.File(input)) + " " + ShellQuote(out));
    return testsupport::ReadAll(out);
  }
  // A stream whose frames come in turn from the mono, stereo and dual-channel
  // encodings of the same signal.
  std::string Switching(const std::string& name, const Bytes& mono, const Bytes& stereo, const Bytes& dual) {
    const auto m = SplitFrames(mono), s = SplitFrames(stereo), d = SplitFrames(dual);
    const std::size_t count = std::min({m.size(), s.size(), d.size()});
    EXPECT_GT(count, 100u);
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) {
      const char mode = ModeOfFrame(i);
      const Bytes& f = mode == 'm' ? m[i] : mode == 's' ? s[i] : d[i];
      out.insert(out.end(), f.begin(), f.end());
    }
    const std::string file = dir.File(name);
    testsupport::WriteAll(file, out);
    frames_ = count;
    return file;
  }
  static void ExpectLikeReference(const std::string& file, std::uint64_t frames, int samplesPerFrame) {
    const dectest::TCoreResult core = dectest::DecodeCoreFile(file);
    const dectest::TReferenceResult ref = dectest::DecodeReference(file);
    ASSERT_TRUE(ref.ok);
    EXPECT_EQ(core.frames, frames);
    EXPECT_EQ(ref.pcm.size(), frames * static_cast<std::uint64_t>(samplesPerFrame) * 2);
    EXPECT_EQ(core.pcm.size(), ref.pcm.size());
    EXPECT_EQ(core.damaged, 0u);
    const dectest::TDiff d = dectest::Compare(core.pcm, 0, ref.pcm);
    EXPECT_LE(d.maxAbs, 1);
    EXPECT_LT(d.rms, 0.289);
    EXPECT_EQ(d.compared, core.pcm.size() / 2);
  }
  testsupport::TempDir dir;
  std::size_t frames_ = 0;
};

TEST_F(WildStreams, Layer3ChannelModeSwitchesMatchLibmpg123) {
  // No bit reservoir, so that each frame decodes on its own wherever it lands.
  const std::string lame = "lame --quiet -t --nores -b 128";
  const std::string file = Switching("switch.mp3", Encode(lame + " -m m", "mono.wav", "m.mp3"),
                                     Encode(lame + " -m s", "stereo.wav", "s.mp3"),
                                     Encode(lame + " -m d", "stereo.wav", "d.mp3"));
  ExpectLikeReference(file, frames_, 1152);
}

TEST_F(WildStreams, Layer2ChannelModeSwitchesMatchLibmpg123) {
  const std::string twolame = "twolame --quiet -b 192";
  const std::string file = Switching("switch.mp2", Encode(twolame + " -m m", "mono.wav", "m.mp2"),
                                     Encode(twolame + " -m s", "stereo.wav", "s.mp2"),
                                     Encode(twolame + " -m d", "stereo.wav", "d.mp2"));
  ExpectLikeReference(file, frames_, 1152);
}

TEST_F(WildStreams, FreeFormatLayer3MatchesLibmpg123) {
  // 400 kbit/s is in no bit-rate table: lame writes index 0 and pads as needed.
  const Bytes stream = Encode("lame --quiet -t --freeformat -b 400", "stereo.wav", "free.mp3");
  ASSERT_EQ(stream[2] >> 4, 0);
  const dectest::TCoreResult core = dectest::DecodeCoreFile(dir.File("free.mp3"));
  EXPECT_EQ(core.first.bitrate, 400);
  EXPECT_GT(dectest::Rms(core.pcm), 1000.0);
  const dectest::TReferenceResult ref = dectest::DecodeReference(dir.File("free.mp3"));
  ASSERT_TRUE(ref.ok);
  ExpectLikeReference(dir.File("free.mp3"), ref.pcm.size() / 2 / 1152, 1152);
}

TEST_F(WildStreams, FreeFormatLayer2DecodesAsItsConstantRateOriginal) {
  // 48 kHz has no padding: setting the bit-rate index to 0 in every header turns
  // the stream into a valid free-format one with frames of the same length.
  dectest::WriteTestSignal(dir.File("s48.wav"), 48000, 2, 1.0);
  const Bytes cbr = Encode("twolame --quiet -b 192", "s48.wav", "cbr.mp2");
  Bytes free;
  for (Bytes f : SplitFrames(cbr)) {
    f[2] &= 0x0F;
    free.insert(free.end(), f.begin(), f.end());
  }
  testsupport::WriteAll(dir.File("free.mp2"), free);
  const dectest::TCoreResult a = dectest::DecodeCoreBytes(cbr);
  const dectest::TCoreResult b = dectest::DecodeCoreFile(dir.File("free.mp2"));
  ASSERT_GT(a.frames, 30u);
  EXPECT_EQ(b.frames, a.frames);
  EXPECT_EQ(b.pcm, a.pcm);
  EXPECT_EQ(b.first.bitrate, 192);
  ExpectLikeReference(dir.File("free.mp2"), a.frames, 1152);

  // A lone free-format header with no second one behind it is no frame.
  Bytes lone(free.begin(), free.begin() + 4);
  lone.resize(4000, 0);
  EXPECT_EQ(dectest::DecodeCoreBytes(lone).frames, 0u);
}

}  // namespace
