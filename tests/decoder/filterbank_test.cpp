// The fast filterbank transforms against direct evaluations of their definitions in
// ISO/IEC 11172-3: the Layer III IMDCT (2.4.3.4.10.2) and the synthesis matrixing
// and windowing (Annex A, Figure 3-A.2).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <random>
#include <vector>

#include "codec/mpeg/layer3_imdct.h"
#include "codec/mpeg/synthesis.h"

namespace {

#include "codec/mpeg/synthesis_window.inc"

// x[i] = sum_k X[k] cos(pi / (2n) (2i + 1 + n/2)(2k + 1)), i = 0..n-1.
std::vector<double> DirectImdct(const std::vector<double>& x) {
  // n is the output length, twice the number of input lines: 18 lines give the 36-point long-block
  // transform and 6 give the 12-point short one.
  const int n = static_cast<int>(x.size()) * 2;
  std::vector<double> y(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Accumulates in long double, at least as precise as double, so the reference adds no more
    // rounding than the fast transform under test.
    long double s = 0;
    for (int k = 0; k < n / 2; ++k)
      s += x[static_cast<std::size_t>(k)] *
           std::cos(static_cast<long double>(M_PI) / (2 * n) * (2 * i + 1 + n / 2) * (2 * k + 1));
    y[static_cast<std::size_t>(i)] = static_cast<double>(s);
  }
  return y;
}

// Inputs of the kinds a decoder meets: random, a single line, all lines equal,
// alternating signs, very large values.
std::vector<std::vector<double>> ImdctInputs(int lines) {
  std::vector<std::vector<double>> inputs;
  // The fixed seed makes the random inputs, and so any failure, repeat from run to run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> dist(-20000.0, 20000.0);
  // The order is 20 random vectors, one unit impulse per line, an all-ones vector, then
  // alternating ±3e6; for 18 lines that is 20 + 18 + 1 + 1 = 40 inputs.
  for (int r = 0; r < 20; ++r) {
    std::vector<double> x(static_cast<std::size_t>(lines));
    for (double& v : x) v = dist(rng);
    inputs.push_back(x);
  }
  for (int k = 0; k < lines; ++k) {
    std::vector<double> x(static_cast<std::size_t>(lines), 0.0);
    x[static_cast<std::size_t>(k)] = 1.0;
    inputs.push_back(x);
  }
  inputs.push_back(std::vector<double>(static_cast<std::size_t>(lines), 1.0));
  std::vector<double> alt(static_cast<std::size_t>(lines));
  for (int k = 0; k < lines; ++k) alt[static_cast<std::size_t>(k)] = (k & 1) ? -3e6 : 3e6;
  inputs.push_back(alt);
  return inputs;
}

// Every cosine is at most 1 in magnitude, so the sum of absolute inputs bounds each output, and
// the tolerance scales with it: a unit impulse gives 1e-13, and the 18-line ±3e6 vector gives
// 5.4e7 × 1e-13 = 5.4e-6.
double Scale(const std::vector<double>& x) {
  double s = 0;
  for (double v : x) s += std::fabs(v);
  return s;
}

TEST(Filterbank, FastImdct36MatchesDefinition) {
  for (const auto& x : ImdctInputs(18)) {
    const std::vector<double> want = DirectImdct(x);
    double y[36];
    Imdct36(x.data(), y);
    const double tol = 1e-13 * Scale(x);
    for (int i = 0; i < 36; ++i) ASSERT_NEAR(y[i], want[static_cast<std::size_t>(i)], tol) << i;
  }
}

// Exact equality on doubles means each lane of the paired transform has to round every step
// exactly as the single transform does.
TEST(Filterbank, PairedImdct36EqualsSingleBitForBit) {
  const auto inputs = ImdctInputs(18);
  // Pairing neighbours puts every input except the first and last once in lane 0 and once in lane
  // 1.
  for (std::size_t n = 0; n + 1 < inputs.size(); ++n) {
    // The layout is interleaved by output index: pair[i][0] belongs to the first input and
    // pair[i][1] to the second.
    alignas(16) double pair[36][2];
    Imdct36Pair(inputs[n].data(), inputs[n + 1].data(), pair);
    double a[36], b[36];
    Imdct36(inputs[n].data(), a);
    Imdct36(inputs[n + 1].data(), b);
    for (int i = 0; i < 36; ++i) {
      ASSERT_EQ(pair[i][0], a[i]) << n << " " << i;
      ASSERT_EQ(pair[i][1], b[i]) << n << " " << i;
    }
  }
}

TEST(Filterbank, Imdct12MatchesDefinitionWithStride) {
  for (const auto& x : ImdctInputs(6)) {
    const std::vector<double> want = DirectImdct(x);
    // The short-block stage reads one window's lines at every third position.
    double strided[18] = {};
    // Window lines sit at positions 1, 4, …, 16 with zeros between them, so passing strided + 1
    // with stride 3 lets Imdct12 reach x[k] at offset 3k; reading any other position picks up a
    // zero and fails the comparison.
    for (int k = 0; k < 6; ++k) strided[3 * k + 1] = x[static_cast<std::size_t>(k)];
    double y[12];
    Imdct12(strided + 1, 3, y);
    const double tol = 1e-13 * Scale(x);
    for (int i = 0; i < 12; ++i) ASSERT_NEAR(y[i], want[static_cast<std::size_t>(i)], tol) << i;
  }
}

// V[i] = sum_k N[i][k] S[k], N[i][k] = cos((16 + i)(2k + 1) pi / 64).
void DirectMatrix(const double s[kSubbands], long double v[64]) {
  // The static lambda builds the 64 × 32 cosine table on the first call only, and every later call
  // reuses it.
  static const auto n = [] {
    std::vector<long double> t(64 * kSubbands);
    for (int i = 0; i < 64; ++i)
      for (int k = 0; k < kSubbands; ++k)
        t[static_cast<std::size_t>(i * kSubbands + k)] =
            std::cos((16 + i) * (2 * k + 1) * static_cast<long double>(M_PI) / 64);
    return t;
  }();
  for (int i = 0; i < 64; ++i) {
    long double sum = 0;
    for (int k = 0; k < kSubbands; ++k) sum += s[k] * n[static_cast<std::size_t>(i * kSubbands + k)];
    v[i] = sum;
  }
}

// The synthesis of Figure 3-A.2 step by step for one channel: shift V, matrixing,
// build U from V, window with D, sum 16 terms per output; PCM = round(32768 x).
class TDirectSynthesis {
public:
  TDirectSynthesis() {
    for (int i = 0; i < 512; ++i) {
      // kWindowD holds the first 257 coefficients, divided here by 65536. The rest come from
      // symmetry with the sign flipped except at multiples of 64: i = 300 uses −kWindowD[212],
      // while i = 320 uses +kWindowD[192].
      const int m = i <= 256 ? i : 512 - i;
      const long double d = kWindowD[m] / 65536.0L;
      d_[i] = (i <= 256 || i % 64 == 0) ? d : -d;
    }
  }
  // Exact outputs (before rounding) of one slot.
  void Slot(const double s[kSubbands], long double out[32]) {
    // Moves the 1024-entry history up by 64 so that the new matrixing result fills v_[0..63] and
    // the oldest 64 values drop out.
    for (int i = 1023; i >= 64; --i) v_[i] = v_[i - 64];
    DirectMatrix(s, v_);
    long double u[512];
    // From each 128-entry block of V, U takes the first 32 and the last 32 entries.
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 32; ++j) {
        u[64 * i + j] = v_[128 * i + j];
        u[64 * i + 32 + j] = v_[128 * i + 96 + j];
      }
    for (int j = 0; j < 32; ++j) {
      long double sum = 0;
      // Each output j sums 16 windowed U values spaced 32 apart.
      for (int i = 0; i < 16; ++i) sum += u[j + 32 * i] * d_[j + 32 * i];
      out[j] = sum * 32768;
    }
  }

private:
  long double d_[512];
  // Zero history means the first slots are computed as if silence preceded them.
  long double v_[1024] = {};
};

// The core's PCM equals the exact value rounded and clipped, except where the exact
// value lies so close to a rounding boundary that double precision may fall on
// either side.
void ExpectPcm(std::int16_t got, long double exact, const char* what, int slot, int j) {
  // Clamping first makes clipped outputs expect exactly -32768 or 32767.
  const long double clipped = std::clamp<long double>(exact, -32768.0L, 32767.0L);
  const long double frac = clipped - std::floor(clipped);
  // Within 1e-6 of a .5 fraction either neighbour is accepted, for example 100 or 101 for an exact
  // 100.5000001.
  if (std::fabs(frac - 0.5L) < 1e-6L) {
    EXPECT_LE(std::fabs(got - clipped), 0.5L + 1e-6L) << what << " slot " << slot << " j " << j;
    return;
  }
  EXPECT_EQ(got, static_cast<int>(std::nearbyint(clipped))) << what << " slot " << slot << " j " << j;
}

TEST(Filterbank, FastMatrixingMatchesDefinition) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  // For r < 32, channel 0 gets a unit impulse in subband r and channel 1 in subband 31 − r, so
  // both channels test every row; r = 32..39 are random.
  for (int r = 0; r < 40; ++r) {
    double s[2][kSubbands];
    for (auto& ch : s)
      for (double& x : ch) x = r < 32 ? 0.0 : dist(rng);
    if (r < 32) s[0][r] = s[1][31 - r] = 1.0;  // each cosine row on its own
    double v[2][64];
    SynthesisMatrix(s, v);
    for (int ch = 0; ch < 2; ++ch) {
      long double want[64];
      DirectMatrix(s[ch], want);
      for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(v[ch][i], static_cast<double>(want[i]), 1e-13) << r << " " << ch << " " << i;
    }
  }
}

struct TSynthesisCase {
  const char* name;
  int channels;
  bool half;
  bool gains;
  double amplitude;  // of the subband samples; above 1 the output clips
};

class SynthesisCompare : public ::testing::TestWithParam<TSynthesisCase> {};

TEST_P(SynthesisCompare, MatchesDirectSynthesis) {
  const TSynthesisCase& c = GetParam();
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> dist(-c.amplitude, c.amplitude);
  double gains[2][kSubbands];
  for (int k = 0; k < kSubbands; ++k) {
    // The left gains rise from 0.25 to 2.1875 at k = 31 and the right ones fall from 2.0 to 0.45,
    // so every subband and channel gets a different factor.
    gains[0][k] = 0.25 + k / 16.0;
    gains[1][k] = 2.0 - k / 20.0;
  }
  TSynthesis core;
  core.SetVariant(c.half ? TSynthesisVariant::HalfRate : TSynthesisVariant::Full);
  // One direct model per output channel, each with its own V history, because in mono both outputs
  // are synthesised separately from the same source.
  TDirectSynthesis direct[2];
  // Three frames, so that the history ring wraps.
  for (int frame = 0; frame < 3; ++frame) {
    TSubbandBlock block;
    block.slots = kMaxSlots;
    block.channels = c.channels;
    for (int ch = 0; ch < 2; ++ch)
      for (int slot = 0; slot < kMaxSlots; ++slot)
        for (double& x : block.s[ch][slot]) x = dist(rng);
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(kMaxSlots * 32 * 2));
    core.Run(block, c.gains ? gains[0] : nullptr, c.gains ? gains[1] : nullptr, pcm.data());
    const int perSlot = core.SamplesPerSlot();
    for (int slot = 0; slot < kMaxSlots; ++slot) {
      for (int ch = 0; ch < 2; ++ch) {
        // In mono both outputs are built from channel 0, so the expected samples are the same for
        // left and right.
        const int src = c.channels == 2 ? ch : 0;
        double s[kSubbands];
        for (int k = 0; k < kSubbands; ++k) {
          s[k] = block.s[src][slot][k] * (c.gains ? gains[src][k] : 1.0);
          // The half-rate reference is the full synthesis with subbands 16..31 zeroed, compared at
          // every second exact output (index 2j).
          if (c.half && k >= 16) s[k] = 0.0;
        }
        long double exact[32];
        direct[ch].Slot(s, exact);
        for (int j = 0; j < perSlot; ++j) {
          // PCM is interleaved stereo, and a slot's samples begin at pair slot × perSlot.
          const std::int16_t got = pcm[static_cast<std::size_t>(2 * (slot * perSlot + j) + ch)];
          ExpectPcm(got, exact[c.half ? 2 * j : j], c.name, slot, j);
        }
      }
      // Stopping after the first failing slot keeps one error from flooding the log with follow-on
      // mismatches.
      if (HasFailure()) return;
    }
  }
}

// The two windowing paths must give identical PCM; frame 3 is scaled to ±3.2 so that the clipping
// path is compared as well.
TEST(Filterbank, WideAndNarrowWindowingAgreeBitForBit) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> dist(-0.8, 0.8);
  TSynthesis wide, narrow;
  narrow.SetWideVectors(false);
  for (int frame = 0; frame < 4; ++frame) {
    TSubbandBlock block;
    block.slots = kMaxSlots;
    block.channels = 2;
    for (auto& ch : block.s)
      for (auto& slot : ch)
        for (double& x : slot) x = dist(rng) * (frame == 3 ? 4.0 : 1.0);  // the last one clips
    std::vector<std::int16_t> a(kMaxSlots * 64), b(kMaxSlots * 64);
    wide.Run(block, nullptr, nullptr, a.data());
    narrow.Run(block, nullptr, nullptr, b.data());
    ASSERT_EQ(a, b) << "frame " << frame;
  }
}

// Each case's name becomes the test name suffix; "clipping" uses amplitude 3.0 to drive the
// outputs past the 16-bit range.
INSTANTIATE_TEST_SUITE_P(
    Filterbank, SynthesisCompare,
    ::testing::Values(TSynthesisCase{"stereo", 2, false, false, 0.3},
                      TSynthesisCase{"mono_to_both", 1, false, false, 0.3},
                      TSynthesisCase{"half_rate", 2, true, false, 0.3},
                      TSynthesisCase{"equaliser", 2, false, true, 0.2},
                      TSynthesisCase{"clipping", 2, false, false, 3.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
