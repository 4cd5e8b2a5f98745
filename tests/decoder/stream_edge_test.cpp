// Frame finding and damaged streams: ID3v2 before the first frame, the search
// limit, header rejection, the MPEG-2 frame length, format changes, truncation,
// garbage between frames and a bit reservoir that points before the stream start.

#include <gtest/gtest.h>

#include <random>

#include "decoder_test_support.h"
#include "codec/mpeg/bit_reader.h"
#include "codec/mpeg/frame_header.h"
#include "support/audiofiles.h"

namespace {

using testsupport::Bytes;

// Encodes a generated signal with lame and returns the file's bytes.
Bytes MakeMp3(const testsupport::TempDir& dir, int rate, int channels, const std::string& options,
              double seconds = 1.0) {
  const std::string wav = dir.File("s.wav"), mp3 = dir.File("s.mp3");
  dectest::WriteTestSignal(wav, rate, channels, seconds);
  testsupport::RunChecked("lame --quiet " + options + " " + testsupport::ShellQuote(wav) + " " +
                          testsupport::ShellQuote(mp3));
  return testsupport::ReadAll(mp3);
}

class StreamEdge : public ::testing::Test {
protected:
  void SetUp() override {
    if (!testsupport::HaveProgram("lame")) GTEST_SKIP() << "lame fehlt";
  }
  testsupport::TempDir dir;
};

TEST(FrameHeader, AcceptanceAndRejection) {
  TFrameHeader h;
  EXPECT_TRUE(DecodeFrameHeader(0xFFFB9064u, h));  // MPEG-1 Layer III 128 kbit/s 44.1 kHz
  EXPECT_EQ(h.bodyLength + 4, 144000 * 128 / 44100);
  EXPECT_TRUE(DecodeFrameHeader(0xFFFF9064u, h));  // Layer I without CRC: 16 one bits
  EXPECT_EQ(h.layer, 1);
  EXPECT_FALSE(h.crc);
  EXPECT_FALSE(IsAcceptableHeader(0xFFFBF064u));   // bit-rate index 15
  EXPECT_FALSE(IsAcceptableHeader(0xFFFB9C64u));   // sample-rate index 3
  EXPECT_FALSE(IsAcceptableHeader(0xFFF99064u));   // layer code 0
  EXPECT_FALSE(IsAcceptableHeader(0xFFC00000u));   // 10 sync bits only
  EXPECT_TRUE(IsAcceptableHeader(0xFFFB0064u));
  // Free format: the length comes from the stream, the bit rate from the length.
  ASSERT_TRUE(DecodeFrameHeader(0xFFFB0064u, h));
  EXPECT_TRUE(h.freeFormat);
  EXPECT_EQ(h.bodyLength, 0);
  ASSERT_TRUE(ApplyFreeFormatLength(h, 1044));  // 1044 bytes at 44.1 kHz: 319.7 kbit/s
  EXPECT_EQ(h.bodyLength, 1040);
  EXPECT_EQ(h.bitrate, 320);
  EXPECT_FALSE(ApplyFreeFormatLength(h, kMaxFrameBody + 5));

  // MPEG-2 Layer III at 22050 Hz: 576 samples, 72000 * b / r + p bytes in all.
  ASSERT_TRUE(DecodeFrameHeader(0xFFF38264u, h));  // 64 kbit/s, 22050 Hz, padding
  EXPECT_EQ(h.samplesPerFrame, 576);
  EXPECT_EQ(h.sampleRate, 22050);
  EXPECT_EQ(h.bodyLength + 4, 72000 * 64 / 22050 + 1);
  // MPEG-2.5 Layer II 160 kbit/s at 8000 Hz: the longest frame there is.
  ASSERT_TRUE(DecodeFrameHeader(0xFFE5EA00u | (2u << 10), h));
  EXPECT_EQ(h.sampleRate, 8000);
  EXPECT_EQ(h.bodyLength, kMaxFrameBody);
}

TEST(BitReader, NeverReadsPastItsBuffer) {
  const std::uint8_t data[2] = {0xAB, 0xCD};
  TBitReader r(data, 2);
  EXPECT_EQ(r.Read(4), 0xAu);
  EXPECT_EQ(r.Read(16), 0xBCD0u);  // 12 real bits, then zeros
  EXPECT_TRUE(r.Overrun());
  EXPECT_EQ(r.Read(24), 0u);
  TBitReader empty(nullptr, 0);
  EXPECT_EQ(empty.Read(24), 0u);
}

TEST_F(StreamEdge, Id3v2BeforeFirstFrameIsSkipped) {
  const Bytes mp3 = MakeMp3(dir, 44100, 2, "-b 128");
  // An ID3v2.4 tag with a footer, whose body is full of frame-sync patterns.
  Bytes tag = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0x17, 0x70};  // 3056 bytes
  for (int i = 0; i < 3056; ++i) tag.push_back(i % 2 ? 0xFB : 0xFF);
  const Bytes footer = {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 0x17, 0x70};
  tag.insert(tag.end(), footer.begin(), footer.end());
  Bytes tagged = tag;
  tagged.insert(tagged.end(), mp3.begin(), mp3.end());
  const auto plain = dectest::DecodeCoreBytes(mp3);
  const auto withTag = dectest::DecodeCoreBytes(tagged);
  EXPECT_EQ(withTag.frames, plain.frames);
  EXPECT_EQ(withTag.pcm, plain.pcm);
}

TEST_F(StreamEdge, SearchGivesUpAfter131071Bytes) {
  const Bytes mp3 = MakeMp3(dir, 44100, 2, "-b 128", 0.3);
  Bytes far(200 * 1024, 0);
  far.insert(far.end(), mp3.begin(), mp3.end());
  const auto r = dectest::DecodeCoreBytes(far);
  EXPECT_EQ(r.frames, 0u);
  EXPECT_EQ(r.endStatus, TDecodeStatus::NoSync);

  Bytes near(131000, 0);
  near.insert(near.end(), mp3.begin(), mp3.end());
  EXPECT_EQ(dectest::DecodeCoreBytes(near).frames, dectest::DecodeCoreBytes(mp3).frames);
}

TEST_F(StreamEdge, Mpeg2FramesHave576Samples) {
  const Bytes mp3 = MakeMp3(dir, 22050, 2, "-b 64");
  const auto r = dectest::DecodeCoreBytes(mp3);
  ASSERT_GT(r.frames, 0u);
  EXPECT_EQ(r.pcm.size() / 2, r.frames * 576);
  EXPECT_EQ(r.first.sampleRate, 22050);
}

TEST_F(StreamEdge, FormatChangeIsAnEventNotAnOverflow) {
  Bytes a = MakeMp3(dir, 22050, 1, "-b 32 -m m", 0.5);
  const Bytes b = MakeMp3(dir, 48000, 2, "-b 192", 0.5);
  const auto ra = dectest::DecodeCoreBytes(a);
  const auto rb = dectest::DecodeCoreBytes(b);
  a.insert(a.end(), b.begin(), b.end());
  const auto r = dectest::DecodeCoreBytes(a);
  EXPECT_EQ(r.frames, ra.frames + rb.frames);
  EXPECT_EQ(r.formatChanges, 1u);
  EXPECT_EQ(r.pcm.size(), ra.pcm.size() + rb.pcm.size());
}

TEST_F(StreamEdge, MonoFillsBothChannels) {
  const auto r = dectest::DecodeCoreBytes(MakeMp3(dir, 44100, 1, "-b 64 -m m", 0.5));
  ASSERT_GT(r.pcm.size(), 1000u);
  for (std::size_t i = 0; i < r.pcm.size(); i += 2) ASSERT_EQ(r.pcm[i], r.pcm[i + 1]);
  EXPECT_GT(dectest::Rms(r.pcm), 1000.0);
}

TEST_F(StreamEdge, TruncatedStreamDecodesWithoutCrash) {
  const Bytes mp3 = MakeMp3(dir, 44100, 2, "-b 128");
  const auto full = dectest::DecodeCoreBytes(mp3);
  for (std::size_t cut : {mp3.size() / 2 + 17, mp3.size() - 5, std::size_t{3}, std::size_t{300}}) {
    const Bytes part(mp3.begin(), mp3.begin() + static_cast<long>(cut));
    const auto r = dectest::DecodeCoreBytes(part);
    EXPECT_LE(r.frames, full.frames);
    EXPECT_EQ(r.pcm.size(), r.frames * 2304);
  }
}

TEST_F(StreamEdge, GarbageBetweenFramesResynchronises) {
  const Bytes mp3 = MakeMp3(dir, 44100, 2, "-b 128 -t");  // no information frame
  const auto clean = dectest::DecodeCoreBytes(mp3);
  // 500 random bytes after every tenth frame (at 128 kbit/s a frame is 417/418 bytes).
  std::mt19937 rng(7);
  Bytes damaged;
  std::size_t pos = 0, frame = 0;
  while (pos < mp3.size()) {
    TFrameHeader h;
    const std::uint32_t word = pos + 4 <= mp3.size()
        ? (std::uint32_t{mp3[pos]} << 24) | (mp3[pos + 1] << 16) | (mp3[pos + 2] << 8) | mp3[pos + 3]
        : 0;
    const std::size_t len = DecodeFrameHeader(word, h) ? h.bodyLength + 4u : mp3.size() - pos;
    damaged.insert(damaged.end(), mp3.begin() + pos, mp3.begin() + std::min(mp3.size(), pos + len));
    pos += len;
    if (++frame % 10 == 0)
      for (int i = 0; i < 500; ++i) damaged.push_back(static_cast<std::uint8_t>(rng()));
  }
  const auto r = dectest::DecodeCoreBytes(damaged);
  // Every real frame is found again; garbage may add a few false frames.
  EXPECT_GE(r.frames, clean.frames);
  EXPECT_LE(r.frames, clean.frames + 40);
  EXPECT_EQ(r.endStatus, TDecodeStatus::End);
}

TEST_F(StreamEdge, ReservoirBeforeStreamStartGivesSilenceThenRecovers) {
  // A low bit rate makes lame lean on the reservoir; start the stream mid-way.
  const Bytes mp3 = MakeMp3(dir, 44100, 2, "-b 32 --resample 44.1 -t");
  const auto full = dectest::DecodeCoreBytes(mp3);
  std::size_t start = mp3.size() / 2;
  TFrameHeader h;
  while (start + 4 < mp3.size() &&
         !DecodeFrameHeader((std::uint32_t{mp3[start]} << 24) | (mp3[start + 1] << 16) |
                                (mp3[start + 2] << 8) | mp3[start + 3], h))
    ++start;
  const Bytes tail(mp3.begin() + static_cast<long>(start), mp3.end());
  const auto r = dectest::DecodeCoreBytes(tail);
  ASSERT_GT(r.frames, 5u);
  EXPECT_GE(r.damaged, 1u);  // main_data_begin reaches before the first byte
  // After the damaged frames and one frame of overlap, the output matches the
  // decode of the whole stream.
  const std::size_t skip = (r.damaged + 2) * 1152;
  const std::size_t offset = full.pcm.size() / 2 - r.pcm.size() / 2;
  dectest::Pcm tailPcm(r.pcm.begin() + static_cast<long>(skip * 2), r.pcm.end());
  const dectest::TDiff d = dectest::Compare(full.pcm, offset + skip, tailPcm);
  EXPECT_GT(d.compared, 10000u);
  EXPECT_EQ(d.maxAbs, 0);
}

TEST_F(StreamEdge, SeekToByteResynchronises) {
  const Bytes mp3 = MakeMp3(dir, 44100, 2, "-b 128");
  std::size_t pos = 0;
  TMpegCallbackInput input(
      [&](void* out, std::size_t n) {
        const std::size_t k = std::min(n, mp3.size() - pos);
        std::memcpy(out, mp3.data() + pos, k);
        pos += k;
        return k;
      },
      [&](std::uint64_t p) {
        if (p > mp3.size()) return false;
        pos = static_cast<std::size_t>(p);
        return true;
      },
      [&] { return static_cast<std::int64_t>(mp3.size()); });
  TMpegDecoder decoder(input);
  std::vector<std::int16_t> buf(kMaxFramePcm);
  ASSERT_EQ(decoder.DecodeFrame(buf).status, TDecodeStatus::Frame);
  ASSERT_TRUE(decoder.SeekToByte(mp3.size() / 2 + 1));
  int frames = 0;
  while (decoder.DecodeFrame(buf).status == TDecodeStatus::Frame) ++frames;
  EXPECT_GT(frames, 10);
  EXPECT_GT(decoder.FramePosition(), mp3.size() / 2);
}

TEST_F(StreamEdge, HalfRateAndEqualiser) {
  const std::string mp3 = testsupport::EncodeMp3(dir, "t.mp3", "-b 192", 44100, 2, 0.5);
  ASSERT_FALSE(mp3.empty());
  const auto full = dectest::DecodeCoreFile(mp3);
  TMpegDecoderOptions half;
  half.halfRate = true;
  const auto h = dectest::DecodeCoreFile(mp3, half);
  EXPECT_EQ(h.first.outputRate, 22050);
  ASSERT_EQ(h.pcm.size() * 2, full.pcm.size());
  // A 440/660 Hz tone lives in subband 0: away from the abrupt start and end, every
  // second sample of the full output.
  int maxDiff = 0;
  for (std::size_t i = 4000; i < h.pcm.size() / 2 - 4000; ++i)
    for (int ch = 0; ch < 2; ++ch)
      maxDiff = std::max(maxDiff, std::abs(h.pcm[2 * i + ch] - full.pcm[4 * i + ch]));
  EXPECT_LE(maxDiff, 2);

  // Equaliser: gain 0.5 on the left channel halves it, the right stays.
  TMpegFileInput input(mp3);
  TMpegDecoder decoder(input);
  std::array<double, kEqualiserBands> halfGain, unity;
  halfGain.fill(0.5);
  unity.fill(1.0);
  decoder.SetEqualiser(halfGain, unity);
  decoder.SetEqualiserEnabled(true);
  std::vector<std::int16_t> buf(kMaxFramePcm);
  dectest::Pcm eq;
  for (TDecodedFrame f; (f = decoder.DecodeFrame(buf)).status == TDecodeStatus::Frame;)
    eq.insert(eq.end(), buf.begin(), buf.begin() + 2 * f.samples);
  ASSERT_EQ(eq.size(), full.pcm.size());
  int maxErr = 0;
  for (std::size_t i = 0; i < eq.size(); i += 2) {
    maxErr = std::max(maxErr, std::abs(eq[i] - full.pcm[i] / 2));
    maxErr = std::max(maxErr, std::abs(eq[i + 1] - full.pcm[i + 1]));
  }
  EXPECT_LE(maxErr, 1);
}

}  // namespace
