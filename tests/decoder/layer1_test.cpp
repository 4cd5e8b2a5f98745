// Layer I through the test encoder: the round trip restores the signal, the core
// agrees with libmpg123, also for a stream without CRC (its header starts with 16
// one bits) and for one in free format.

#include <gtest/gtest.h>

#include <cmath>

#include "decoder_test_support.h"
#include "layer1_encoder.h"
#include "support/testfiles.h"

namespace {

std::vector<std::int16_t> Sine(int rate, int channels, double seconds) {
  std::vector<std::int16_t> pcm;
  const int n = static_cast<int>(rate * seconds);
  for (int i = 0; i < n; ++i)
    for (int ch = 0; ch < channels; ++ch)
      pcm.push_back(static_cast<std::int16_t>(
          std::lround(12000.0 * std::sin(2 * M_PI * (440.0 + 220.0 * ch) * i / rate))));
  return pcm;
}

// Best alignment of decoded (stereo) output against the mono-or-stereo input.
double SignalToNoiseDb(const dectest::Pcm& decoded, const std::vector<std::int16_t>& in,
                       int channels, std::size_t* delayOut) {
  double best = -1e9;
  const std::size_t frames = in.size() / channels;
  for (std::size_t delay = 0; delay < 1024; ++delay) {
    double sig = 0, err = 0;
    for (std::size_t i = 2000; i + delay < decoded.size() / 2 && i < frames; ++i) {
      for (int ch = 0; ch < 2; ++ch) {
        const double ref = in[i * channels + (channels == 1 ? 0 : ch)];
        const double e = decoded[(i + delay) * 2 + ch] - ref;
        sig += ref * ref;
        err += e * e;
      }
    }
    const double snr = 10 * std::log10(sig / std::max(err, 1e-9));
    if (snr > best) {
      best = snr;
      *delayOut = delay;
    }
  }
  return best;
}

TEST(Layer1, RoundTripRestoresSignal) {
  for (int channels : {1, 2}) {
    dectest::TLayer1Options o;
    o.channels = channels;
    o.sampleRate = channels == 1 ? 32000 : 48000;
    const auto pcm = Sine(o.sampleRate, channels, 1.0);
    const auto stream = dectest::EncodeLayer1(pcm, o);
    const dectest::TCoreResult r = dectest::DecodeCoreBytes(stream);
    ASSERT_EQ(r.frames, pcm.size() / channels / 384);
    EXPECT_EQ(r.first.layer, 1);
    EXPECT_EQ(r.first.channels, channels);
    EXPECT_EQ(r.damaged, 0u);
    std::size_t delay = 0;
    EXPECT_GT(SignalToNoiseDb(r.pcm, pcm, channels, &delay), 30.0) << channels;
    EXPECT_EQ(delay, 481u);  // analysis plus synthesis filterbank delay
  }
}

TEST(Layer1, MatchesLibmpg123) {
  testsupport::TempDir dir;
  dectest::TLayer1Options o;
  const std::string file = dir.File("l1.mp1");
  std::vector<std::int16_t> pcm = Sine(o.sampleRate, 2, 1.5);
  // Noise and a click, so that all subbands carry signal.
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(pcm[i] + ((i * 7919) % 801) - 400);
  for (std::size_t i = 30000; i < 30100; ++i) pcm[i] = static_cast<std::int16_t>(i % 2 ? 20000 : -20000);
  const auto stream = dectest::EncodeLayer1(pcm, o);
  testsupport::WriteAll(file, stream);
  const dectest::TCoreResult core = dectest::DecodeCoreFile(file);
  const dectest::TReferenceResult ref = dectest::DecodeReference(file);
  ASSERT_TRUE(ref.ok);
  EXPECT_EQ(core.pcm.size(), ref.pcm.size());  // no information frame in Layer I
  const dectest::TDiff d = dectest::Compare(core.pcm, 0, ref.pcm);
  EXPECT_LE(d.maxAbs, 1);
  EXPECT_LE(d.rms, 0.1);
  EXPECT_GT(d.compared, 60000u);
}

TEST(Layer1, WithoutCrcAndInFreeFormatDecodeAsWithCrc) {
  testsupport::TempDir dir;
  dectest::TLayer1Options o;
  const auto pcm = Sine(o.sampleRate, 2, 0.5);
  const dectest::TCoreResult withCrc = dectest::DecodeCoreBytes(dectest::EncodeLayer1(pcm, o));
  o.crc = false;
  auto stream = dectest::EncodeLayer1(pcm, o);
  ASSERT_EQ(stream[0], 0xFF);
  ASSERT_EQ(stream[1], 0xFF);
  const dectest::TCoreResult r = dectest::DecodeCoreBytes(stream);
  EXPECT_EQ(r.frames, withCrc.frames);
  EXPECT_EQ(r.pcm, withCrc.pcm);
  const std::string file = dir.File("nocrc.mp1");
  testsupport::WriteAll(file, stream);
  const dectest::TReferenceResult ref = dectest::DecodeReference(file);
  ASSERT_TRUE(ref.ok);
  EXPECT_EQ(ref.pcm.size(), r.pcm.size());

  // Free format: the bit-rate index 0 in every header (448 kbit/s at 48 kHz has
  // no padding, so every frame is 448 bytes long).
  for (std::size_t pos = 0; pos + 4 <= stream.size(); pos += 448) {
    ASSERT_EQ(stream[pos], 0xFF);
    stream[pos + 2] &= 0x0F;
  }
  const dectest::TCoreResult free = dectest::DecodeCoreBytes(stream);
  EXPECT_EQ(free.frames, withCrc.frames);
  EXPECT_EQ(free.pcm, withCrc.pcm);
  EXPECT_EQ(free.first.bitrate, 448);
}

}  // namespace
