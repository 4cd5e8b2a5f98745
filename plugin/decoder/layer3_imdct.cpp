// Layer III inverse MDCT. The 36-point IMDCT is an 18-point DCT-IV
//   c[n] = sum_k X[k] cos(pi/72 (2n + 1)(2k + 1))
// read out with sign changes. The DCT-IV goes through an 18-point DCT-II:
// with u[k] = 2 cos(pi (2k + 1) / 72) X[k] and D = DCT-II(u),
//   D[n] = sum_k X[k] (cos(pi/72 (2n + 1)(2k + 1)) + cos(pi/72 (2n - 1)(2k + 1)))
//        = c[n] + c[n - 1]      (c[-1] = c[0], cosine is even),
// so c[0] = D[0] / 2 and c[n] = D[n] - c[n - 1]. The DCT-II of 18 points splits into
// two of 9 points (even/odd outputs), and each 9-point DCT-II pairs its inputs k and
// 8 - k. About 90 multiplications instead of 324.

#include "plugin/decoder/layer3_imdct.h"

#include <cmath>

namespace {

struct TImdctTables {
  double pre[18];    // 2 cos(pi (2k + 1) / 72)
  double split[9];   // 1 / (2 cos(pi (2k + 1) / 36))
  double c9[9][4];   // cos(pi (2j + 1) m / 18)
  double dct6[6][6]; // cos(pi/24 (2n + 1)(2k + 1))
};

const TImdctTables& Tables() {
  static const TImdctTables t = [] {
    TImdctTables s{};
    for (int k = 0; k < 18; ++k) s.pre[k] = 2.0 * std::cos(M_PI * (2 * k + 1) / 72.0);
    for (int k = 0; k < 9; ++k) s.split[k] = 0.5 / std::cos(M_PI * (2 * k + 1) / 36.0);
    for (int m = 0; m < 9; ++m)
      for (int j = 0; j < 4; ++j) s.c9[m][j] = std::cos(M_PI * (2 * j + 1) * m / 18.0);
    for (int n = 0; n < 6; ++n)
      for (int k = 0; k < 6; ++k) s.dct6[n][k] = std::cos(M_PI / 24 * (2 * n + 1) * (2 * k + 1));
    return s;
  }();
  return t;
}

// 9-point DCT-II out[m] = sum_k in[k] cos(pi (2k + 1) m / 18). Inputs k and 8 - k
// meet with the same cosine for even m and with opposite signs for odd m; the middle
// input has cos(pi m / 2): 0 for odd m, alternating +-1 for even m.
inline void Dct9(const double in[9], double out[9], const TImdctTables& t) {
  const double s0 = in[0] + in[8], s1 = in[1] + in[7], s2 = in[2] + in[6], s3 = in[3] + in[5];
  const double d0 = in[0] - in[8], d1 = in[1] - in[7], d2 = in[2] - in[6], d3 = in[3] - in[5];
  const double mid = in[4];
  out[0] = s0 + s1 + s2 + s3 + mid;
  for (int m = 2; m < 9; m += 2) {
    const double* c = t.c9[m];
    const double e = s0 * c[0] + s1 * c[1] + s2 * c[2] + s3 * c[3];
    out[m] = (m & 2) ? e - mid : e + mid;
  }
  for (int m = 1; m < 9; m += 2) {
    const double* c = t.c9[m];
    out[m] = d0 * c[0] + d1 * c[1] + d2 * c[2] + d3 * c[3];
  }
}

// 18-point DCT-IV c[n] = sum_k x[k] cos(pi/72 (2n + 1)(2k + 1)), see above.
inline void Dct4_18(const double x[18], double c[18], const TImdctTables& t) {
  double even[9], odd[9];
  for (int k = 0; k < 9; ++k) {
    const double a = x[k] * t.pre[k], b = x[17 - k] * t.pre[17 - k];
    even[k] = a + b;
    odd[k] = (a - b) * t.split[k];
  }
  double e[9], o[9];
  Dct9(even, e, t);
  Dct9(odd, o, t);
  // DCT-II of 18 points: D[2m] = e[m], D[2m + 1] = o[m] + o[m + 1] (o[9] = 0).
  double prev = 0.5 * e[0];
  c[0] = prev;
  for (int m = 0; m < 9; ++m) {
    const double odd2 = m < 8 ? o[m] + o[m + 1] : o[8];
    prev = odd2 - prev;
    c[2 * m + 1] = prev;
    if (m < 8) {
      prev = e[m + 1] - prev;
      c[2 * m + 2] = prev;
    }
  }
}

}  // namespace

void Imdct36(const double x[18], double y[36]) {
  double c[18];
  Dct4_18(x, c, Tables());
  for (int i = 0; i < 9; ++i) y[i] = c[i + 9];
  for (int i = 9; i < 27; ++i) y[i] = -c[26 - i];
  for (int i = 27; i < 36; ++i) y[i] = -c[i - 27];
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
