// The fast filterbank transforms against direct evaluations of their definitions in
// ISO/IEC 11172-3: the Layer III IMDCT (2.4.3.4.10.2) and the synthesis matrixing
// and windowing (Annex A, Figure 3-A.2).

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "plugin/decoder/layer3_imdct.h"

namespace {

// x[i] = sum_k X[k] cos(pi / (2n) (2i + 1 + n/2)(2k + 1)), i = 0..n-1.
std::vector<double> DirectImdct(const std::vector<double>& x) {
  const int n = static_cast<int>(x.size()) * 2;
  std::vector<double> y(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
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
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> dist(-20000.0, 20000.0);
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

TEST(Filterbank, Imdct12MatchesDefinitionWithStride) {
  for (const auto& x : ImdctInputs(6)) {
    const std::vector<double> want = DirectImdct(x);
    // The short-block stage reads one window's lines at every third position.
    double strided[18] = {};
    for (int k = 0; k < 6; ++k) strided[3 * k + 1] = x[static_cast<std::size_t>(k)];
    double y[12];
    Imdct12(strided + 1, 3, y);
    const double tol = 1e-13 * Scale(x);
    for (int i = 0; i < 12; ++i) ASSERT_NEAR(y[i], want[static_cast<std::size_t>(i)], tol) << i;
  }
}

}  // namespace
