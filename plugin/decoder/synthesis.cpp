#include "plugin/decoder/synthesis.h"

#include <cmath>
#include <cstring>

#include "plugin/decoder/pcm_output.h"

namespace {

#include "plugin/decoder/synthesis_window.inc"

struct TSynthesisTables {
  // D[32u + j] * 32768 for u = 0..15: the window for the u-th term of output j,
  // scaled so that the sum is in 16-bit units.
  alignas(64) double window[512];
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
      s.window[i] = d / 65536.0 * 32768.0;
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

// Two doubles processed together (SSE2 on x86-64). Each lane computes exactly what
// the scalar code would, so results do not depend on the vector width.
typedef double TPair __attribute__((vector_size(16)));

typedef long long TPairBits __attribute__((vector_size(16)));

// Both lanes rounded to nearest (ties to even) and clipped to 16 bits, as ToPcm16.
inline void StorePcm(TPair x, std::int16_t* a, std::int16_t* b) {
  const TPair hi = {32767.0, 32767.0}, lo = {-32768.0, -32768.0};
  const TPair magic = {6755399441055744.0, 6755399441055744.0};
  x = x > hi ? hi : x;
  x = x < lo ? lo : x;
  const TPairBits bits = reinterpret_cast<TPairBits>(x + magic);
  *a = static_cast<std::int16_t>(bits[0]);
  *b = static_cast<std::int16_t>(bits[1]);
}

inline TPair Load(const double* p) {
  TPair r;
  __builtin_memcpy(&r, p, sizeof r);
  return r;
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
inline void Dct(const double* in, double* out, const TSynthesisTables& t) {
  if constexpr (N == 1) {
    out[0] = in[0];
  } else {
    constexpr int H = N / 2;
    const double* inv = InvTable<N>(t);
    double even[H], odd[H], e[H], o[H];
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

}  // namespace

void TSynthesis::Reset() {
  std::memset(v_, 0, sizeof v_);
  offset_[0] = offset_[1] = 0;
}

void TSynthesis::Run(int ch, const double (*slots)[kSubbands], int count, const double* gains,
                     std::int16_t* out, int stride) {
  const TSynthesisTables& t = Tables();
  const bool half = variant_ == TSynthesisVariant::HalfRate;
  double* ring = v_[ch];
  for (int slot = 0; slot < count; ++slot) {
    const double* s = slots[slot];
    double scaled[kSubbands];
    if (gains || half) {
      for (int k = 0; k < kSubbands; ++k) scaled[k] = gains ? s[k] * gains[k] : s[k];
      // Subbands above a quarter of the rate cannot be represented at half rate.
      if (half)
        for (int k = 16; k < kSubbands; ++k) scaled[k] = 0.0;
      s = scaled;
    }
    double a[32];
    Dct<32>(s, a, t);

    // V[i] = sum_k S[k] cos((16 + i)(2k + 1) pi / 64) from the DCT by symmetry.
    int& offset = offset_[ch];
    offset = (offset - 64) & 1023;
    double* v = ring + offset;
    double* v2 = ring + offset + 1024;
    for (int i = 0; i < 16; ++i) v[i] = v2[i] = a[16 + i];
    v[16] = v2[16] = 0.0;
    for (int i = 17; i < 48; ++i) v[i] = v2[i] = -a[48 - i];
    for (int i = 48; i < 64; ++i) v[i] = v2[i] = -a[i - 48];

    // Windowing: output j sums 16 terms V[64u + 32(u & 1) + j] * D[32u + j]. Blocks
    // of 8 outputs keep the sums in registers.
    for (int j0 = 0; j0 < 32; j0 += 8) {
      TPair acc[4];
      for (int q = 0; q < 4; ++q) acc[q] = Load(v + j0 + 2 * q) * Load(t.window + j0 + 2 * q);
      for (int u = 1; u < 16; ++u) {
        const double* src = v + 64 * u + 32 * (u & 1) + j0;
        const double* d = t.window + 32 * u + j0;
        for (int q = 0; q < 4; ++q) acc[q] += Load(src + 2 * q) * Load(d + 2 * q);
      }
      if (half) {
        for (int q = 0; q < 4; ++q) out[(j0 / 2 + q) * stride] = ToPcm16(acc[q][0]);
      } else {
        for (int q = 0; q < 4; ++q)
          StorePcm(acc[q], out + (j0 + 2 * q) * stride, out + (j0 + 2 * q + 1) * stride);
      }
    }
    out += (half ? 16 : 32) * stride;
  }
}
