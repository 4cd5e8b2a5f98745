#include "codec/mpeg/synthesis.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define MELVOX_SYNTHESIS_AVX 1
#endif

#include "codec/mpeg/pcm_output.h"
#include "codec/mpeg/simd_pair.h"

namespace {

#include "codec/mpeg/synthesis_window.inc"

struct TSynthesisTables {
  // D[32u + j] * 32768 for u = 0..15, each value twice (one per lane): the window
  // for the u-th term of output j, scaled so that the sum is in 16-bit units.
  alignas(64) double window[512][2];
  // 1 / (2 cos((2k + 1) pi / (2N))) for the DCT stages N = 32, 16, 8, 4, 2.
  double inv32[16], inv16[8], inv8[4], inv4[2], inv2[1];
};

const TSynthesisTables& Tables() {
  static const TSynthesisTables t = [] {
    TSynthesisTables s{};
    for (int i = 0; i < 512; ++i) {
      double d;
      if (i <= 256) d = kWindowD[i];
      else d = (i % 64 == 0) ? kWindowD[512 - i] : -kWindowD[512 - i];
      s.window[i][0] = s.window[i][1] = d / 65536.0 * 32768.0;
    }
    auto fill = [](double* out, int n) {
      for (int k = 0; k < n / 2; ++k) out[k] = 0.5 / std::cos((2 * k + 1) * M_PI / (2.0 * n));
    };
    fill(s.inv32, 32);
    fill(s.inv16, 16);
    fill(s.inv8, 8);
    fill(s.inv4, 4);
    fill(s.inv2, 2);
    return s;
  }();
  return t;
}

template <int N>
const double* InvTable(const TSynthesisTables& t) {
  if constexpr (N == 32) return t.inv32;
  else if constexpr (N == 16) return t.inv16;
  else if constexpr (N == 8) return t.inv8;
  else if constexpr (N == 4) return t.inv4;
  else return t.inv2;
}

// DCT-II out[m] = sum_k in[k] cos((2k + 1) m pi / (2N)), by Lee's recursive
// even/odd split.
template <int N>
inline void Dct(const TPair* in, TPair* out, const TSynthesisTables& t) {
  if constexpr (N == 1) {
    out[0] = in[0];
  } else {
    constexpr int H = N / 2;
    const double* inv = InvTable<N>(t);
    TPair even[H], odd[H], e[H], o[H];
    for (int k = 0; k < H; ++k) {
      even[k] = in[k] + in[N - 1 - k];
      odd[k] = (in[k] - in[N - 1 - k]) * inv[k];
    }
    Dct<H>(even, e, t);
    Dct<H>(odd, o, t);
    for (int m = 0; m < H - 1; ++m) {
      out[2 * m] = e[m];
      out[2 * m + 1] = o[m] + o[m + 1];
    }
    out[N - 2] = e[H - 1];
    out[N - 1] = o[H - 1];
  }
}

// Matrixing: V[i] = sum_k S[k] cos((16 + i)(2k + 1) pi / 64) from the DCT-II a[m]
// of S by the symmetries of the cosine: V[0..15] = a[16..31], V[16] = 0,
// V[17..47] = -a[31..1], V[48..63] = -a[0..15].
// `store(i, value)` receives V[i].
template <typename Store>
inline void Matrix(const TPair s[kSubbands], const TSynthesisTables& t, Store store) {
  TPair a[32];
  Dct<32>(s, a, t);
  for (int i = 0; i < 16; ++i) store(i, a[16 + i]);
  store(16, TPair{0.0, 0.0});
  for (int i = 17; i < 48; ++i) store(i, -a[48 - i]);
  for (int i = 48; i < 64; ++i) store(i, -a[i - 48]);
}

// Both lanes rounded to nearest (ties to even) and clipped to 16 bits, exactly as
// ToPcm16, stored as one stereo pair.
inline void StorePcmPair(TPair x, std::int16_t* out) {
#if defined(__SSE2__)
  __m128d c = _mm_min_pd(_mm_max_pd(reinterpret_cast<__m128d>(x), _mm_set1_pd(-32768.0)),
                         _mm_set1_pd(32767.0));
  const __m128i i = _mm_cvtpd_epi32(c);  // rounds to nearest even (default MXCSR)
  const std::int32_t both = _mm_cvtsi128_si32(_mm_packs_epi32(i, i));
  std::memcpy(out, &both, sizeof both);
#else
  out[0] = ToPcm16(x[0]);
  out[1] = ToPcm16(x[1]);
#endif
}

// Windowing of one slot: output j sums 16 terms V[64u + 32(u & 1) + j] * D[32u + j]
// (ISO/IEC 11172-3 Figure 3-A.2). Blocks of 8 outputs, taken every `step` (1 for
// full rate, 2 for half rate), keep the sums in registers.
template <int step>
inline void Window(const double (*v)[2], const TSynthesisTables& t, std::int16_t* out) {
  constexpr int kBlock = 8;
  for (int j0 = 0; j0 < 32; j0 += kBlock * step) {
    TPair acc[kBlock];
    for (int q = 0; q < kBlock; ++q) acc[q] = LoadPair(v[j0 + step * q]) * LoadPair(t.window[j0 + step * q]);
#pragma GCC unroll 16
    for (int u = 1; u < 16; ++u) {
      const double (*src)[2] = v + 64 * u + 32 * (u & 1) + j0;
      const double (*d)[2] = t.window + 32 * u + j0;
      for (int q = 0; q < kBlock; ++q) acc[q] += LoadPair(src[step * q]) * LoadPair(d[step * q]);
    }
    for (int q = 0; q < kBlock; ++q) StorePcmPair(acc[q], out + 2 * (j0 / step + q));
  }
}

#if MELVOX_SYNTHESIS_AVX
// The full-rate windowing with four-double AVX vectors: lanes {L, R} of outputs j and
// j + 1, read from the same memory as Window<1>. Multiplications and additions are
// rounded separately (no fused multiply-add), so each output is bit for bit that of
// Window<1>; the variant only changes the speed. Everything with 32-byte vectors stays
// inside this function (the rest of the file is built for the SSE2 baseline).
__attribute__((target("avx"))) void WindowFullAvx(const double (*v)[2],
                                                  const TSynthesisTables& t, std::int16_t* out) {
  constexpr int kBlock = 4;  // vectors, 8 outputs
  const __m256d lo = _mm256_set1_pd(-32768.0), hi = _mm256_set1_pd(32767.0);
  for (int j0 = 0; j0 < 32; j0 += 2 * kBlock) {
    __m256d acc[kBlock];
    for (int q = 0; q < kBlock; ++q)
      acc[q] = _mm256_mul_pd(_mm256_load_pd(v[j0 + 2 * q]), _mm256_load_pd(t.window[j0 + 2 * q]));
#pragma GCC unroll 16
    for (int u = 1; u < 16; ++u) {
      const double (*src)[2] = v + 64 * u + 32 * (u & 1) + j0;
      const double (*d)[2] = t.window + 32 * u + j0;
      for (int q = 0; q < kBlock; ++q)
        acc[q] = _mm256_add_pd(acc[q], _mm256_mul_pd(_mm256_load_pd(src[2 * q]),
                                                     _mm256_load_pd(d[2 * q])));
    }
    for (int q = 0; q < kBlock; q += 2) {
      // Clip, round to nearest even (default MXCSR, as ToPcm16) and pack 8 samples.
      const __m128i a = _mm256_cvtpd_epi32(_mm256_min_pd(_mm256_max_pd(acc[q], lo), hi));
      const __m128i b = _mm256_cvtpd_epi32(_mm256_min_pd(_mm256_max_pd(acc[q + 1], lo), hi));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * (j0 + 2 * q)), _mm_packs_epi32(a, b));
    }
  }
}
#endif

}  // namespace

void TSynthesis::SetWideVectors(bool allowed) {
#if MELVOX_SYNTHESIS_AVX
  wide_ = allowed && __builtin_cpu_supports("avx");
#else
  (void)allowed;
  wide_ = false;
#endif
}

void TSynthesis::Reset() {
  std::memset(v_, 0, sizeof v_);
  offset_ = 0;
}

void TSynthesis::Run(const TSubbandBlock& block, const double* gainsLeft,
                     const double* gainsRight, std::int16_t* out) {
  const TSynthesisTables& t = Tables();
  const bool half = variant_ == TSynthesisVariant::HalfRate;
  // Subbands above a quarter of the rate cannot be represented at half rate.
  const int bands = half ? 16 : kSubbands;
  const int right = block.channels == 2 ? 1 : 0;
  for (int slot = 0; slot < block.slots; ++slot) {
    const double* l = block.s[0][slot];
    const double* r = block.s[right][slot];
    alignas(16) TPair s[kSubbands];
    if (gainsLeft && gainsRight) {
      const double* gr = right ? gainsRight : gainsLeft;
      for (int k = 0; k < bands; ++k) s[k] = TPair{l[k] * gainsLeft[k], r[k] * gr[k]};
    } else {
      // Two subbands of each channel per load (the rows are 16-byte aligned).
      for (int k = 0; k < bands; k += 2) {
        const TPair a = LoadPair(l + k), b = LoadPair(r + k);
        s[k] = __builtin_shufflevector(a, b, 0, 2);
        s[k + 1] = __builtin_shufflevector(a, b, 1, 3);
      }
    }
    for (int k = bands; k < kSubbands; ++k) s[k] = TPair{0.0, 0.0};

    offset_ = (offset_ - 64) & 1023;
    double (*v)[2] = v_ + offset_;
    double (*copy)[2] = v_ + offset_ + 1024;
    Matrix(s, t, [v, copy](int i, TPair x) {
      StorePair(v[i], x);
      StorePair(copy[i], x);
    });

    if (half) {
      Window<2>(v, t, out);
      out += 2 * 16;
    } else {
#if MELVOX_SYNTHESIS_AVX
      if (wide_) WindowFullAvx(v, t, out);
      else Window<1>(v, t, out);
#else
      Window<1>(v, t, out);
#endif
      out += 2 * 32;
    }
  }
}

void SynthesisMatrix(const double s[2][kSubbands], double v[2][64]) {
  alignas(16) TPair in[kSubbands];
  for (int k = 0; k < kSubbands; ++k) in[k] = TPair{s[0][k], s[1][k]};
  alignas(16) double out[64][2];
  Matrix(in, Tables(), [&out](int i, TPair x) { StorePair(out[i], x); });
  for (int i = 0; i < 64; ++i) {
    v[0][i] = out[i][0];
    v[1][i] = out[i][1];
  }
}
