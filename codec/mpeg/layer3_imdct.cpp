// Layer III inverse MDCT. The 36-point IMDCT is an 18-point DCT-IV
//   c[n] = sum_k X[k] cos(pi/72 (2n + 1)(2k + 1))
// read out with sign changes. The DCT-IV goes through an 18-point DCT-II:
// with u[k] = 2 cos(pi (2k + 1) / 72) X[k] and D = DCT-II(u),
//   D[n] = sum_k X[k] (cos(pi/72 (2n + 1)(2k + 1)) + cos(pi/72 (2n - 1)(2k + 1)))
//        = c[n] + c[n - 1]      (c[-1] = c[0], cosine is even),
// so c[0] = D[0] / 2 and c[n] = D[n] - c[n - 1]. The DCT-II of 18 points splits into
// two of 9 points (even/odd outputs), and each 9-point DCT-II pairs its inputs k and
// 8 - k. About 90 multiplications instead of 324.

#include "codec/mpeg/layer3_imdct.h"

#include <cmath>
#include <type_traits>

#include "codec/mpeg/simd_pair.h"

namespace {

// Each constant of the 36-point IMDCT twice, for both lanes of a pair.
struct TImdctTables {
  alignas(16) double pre[18][2];   // 2 cos(pi (2k + 1) / 72)
  alignas(16) double split[9][2];  // 1 / (2 cos(pi (2k + 1) / 36))
  alignas(16) double c9[9][4][2];  // cos(pi (2j + 1) m / 18)
  double dct6[6][6];               // cos(pi/24 (2n + 1)(2k + 1))
};

template <typename T>
inline T Coef(const double (&c)[2]) {
  if constexpr (std::is_same_v<T, double>) return c[0];
  else return LoadPair(c);
}

const TImdctTables& Tables() {
  static const TImdctTables t = [] {
    TImdctTables s{};
    for (int k = 0; k < 18; ++k) s.pre[k][0] = s.pre[k][1] = 2.0 * std::cos(M_PI * (2 * k + 1) / 72.0);
    for (int k = 0; k < 9; ++k) s.split[k][0] = s.split[k][1] = 0.5 / std::cos(M_PI * (2 * k + 1) / 36.0);
    for (int m = 0; m < 9; ++m)
      for (int j = 0; j < 4; ++j)
        s.c9[m][j][0] = s.c9[m][j][1] = std::cos(M_PI * (2 * j + 1) * m / 18.0);
    for (int n = 0; n < 6; ++n)
      for (int k = 0; k < 6; ++k) s.dct6[n][k] = std::cos(M_PI / 24 * (2 * n + 1) * (2 * k + 1));
    return s;
  }();
  return t;
}

// 9-point DCT-II out[m] = sum_k in[k] cos(pi (2k + 1) m / 18). Inputs k and 8 - k
// meet with the same cosine for even m and with opposite signs for odd m; the middle
// input has cos(pi m / 2): 0 for odd m, alternating +-1 for even m.
// T is double or TPair (two subbands in the lanes).
template <typename T>
inline void Dct9(const T in[9], T out[9], const TImdctTables& t) {
  const T s0 = in[0] + in[8], s1 = in[1] + in[7], s2 = in[2] + in[6], s3 = in[3] + in[5];
  const T d0 = in[0] - in[8], d1 = in[1] - in[7], d2 = in[2] - in[6], d3 = in[3] - in[5];
  const T mid = in[4];
  out[0] = s0 + s1 + s2 + s3 + mid;
  for (int m = 2; m < 9; m += 2) {
    const auto& c = t.c9[m];
    const T e = s0 * Coef<T>(c[0]) + s1 * Coef<T>(c[1]) + s2 * Coef<T>(c[2]) + s3 * Coef<T>(c[3]);
    out[m] = (m & 2) ? e - mid : e + mid;
  }
  for (int m = 1; m < 9; m += 2) {
    const auto& c = t.c9[m];
    out[m] = d0 * Coef<T>(c[0]) + d1 * Coef<T>(c[1]) + d2 * Coef<T>(c[2]) + d3 * Coef<T>(c[3]);
  }
}

// 18-point DCT-IV c[n] = sum_k x[k] cos(pi/72 (2n + 1)(2k + 1)), see above.
template <typename T>
inline void Dct4_18(const T x[18], T c[18], const TImdctTables& t) {
  T even[9], odd[9];
  for (int k = 0; k < 9; ++k) {
    const T a = x[k] * Coef<T>(t.pre[k]), b = x[17 - k] * Coef<T>(t.pre[17 - k]);
    even[k] = a + b;
    odd[k] = (a - b) * Coef<T>(t.split[k]);
  }
  T e[9], o[9];
  Dct9(even, e, t);
  Dct9(odd, o, t);
  // DCT-II of 18 points: D[2m] = e[m], D[2m + 1] = o[m] + o[m + 1] (o[9] = 0).
  T prev = e[0] * 0.5;
  c[0] = prev;
  for (int m = 0; m < 9; ++m) {
    const T odd2 = m < 8 ? o[m] + o[m + 1] : o[8];
    prev = odd2 - prev;
    c[2 * m + 1] = prev;
    if (m < 8) {
      prev = e[m + 1] - prev;
      c[2 * m + 2] = prev;
    }
  }
}

// y[i] = c[i + 9] for i < 9, -c[26 - i] for 9 <= i < 27, -c[i - 27] above.
template <typename T, typename Store>
inline void ReadOut36(const T c[18], Store store) {
  for (int i = 0; i < 9; ++i) store(i, c[i + 9]);
  for (int i = 9; i < 27; ++i) store(i, -c[26 - i]);
  for (int i = 27; i < 36; ++i) store(i, -c[i - 27]);
}

}  // namespace

void Imdct36(const double x[18], double y[36]) {
  double c[18];
  Dct4_18(x, c, Tables());
  ReadOut36(c, [y](int i, double v) { y[i] = v; });
}

void Imdct36Pair(const double x0[18], const double x1[18], double y[36][2]) {
  // Both subbands start 16-byte aligned (18 lines are 144 bytes): two lines of each
  // are loaded at once and interleaved.
  TPair x[18], c[18];
  for (int k = 0; k < 18; k += 2) {
    const TPair a = LoadPair(x0 + k), b = LoadPair(x1 + k);
    x[k] = __builtin_shufflevector(a, b, 0, 2);
    x[k + 1] = __builtin_shufflevector(a, b, 1, 3);
  }
  Dct4_18(x, c, Tables());
  ReadOut36(c, [y](int i, TPair v) { StorePair(y[i], v); });
}

void Imdct12(const double* x, int stride, double y[12]) {
  // y[i] = sum X[k] cos(pi/24 (2i + 7)(2k + 1)) from the 6-point DCT-IV.
  const TImdctTables& t = Tables();
  double c[6];
  for (int n = 0; n < 6; ++n) {
    double s = 0.0;
    for (int k = 0; k < 6; ++k) s += x[k * stride] * t.dct6[n][k];
    c[n] = s;
  }
  for (int i = 0; i < 3; ++i) y[i] = c[i + 3];
  for (int i = 3; i < 9; ++i) y[i] = -c[8 - i];
  for (int i = 9; i < 12; ++i) y[i] = -c[i - 9];
}
