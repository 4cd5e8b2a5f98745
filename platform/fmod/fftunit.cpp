/*
 * Builds a Hann window, a 10-bit bit-reversal table and 512 twiddle factors once in the
 * constructor. Each Analyse call then windows up to 1024 samples into the work array in
 * bit-reversed order, runs in-place butterflies and writes 512 scaled, clamped magnitudes. Analyse
 * relies on the constructor having filled the tables, which otherwise stay zero.
 */
#include "platform/fmod/fftunit.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kLog2Points = 10;
static_assert(1 << kLog2Points == kSpectrumPoints);

}  // namespace

TSpectrumAnalyser::TSpectrumAnalyser() {
  double sum = 0;
  for (int i = 0; i < kSpectrumPoints; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kSpectrumPoints);
    window_[i] = static_cast<float>(w);
    sum += w;
    int r = 0;
    // Mirrors the 10 low bits of i, so 1 becomes 512 and 3 becomes 768.
    for (int b = 0; b < kLog2Points; ++b) r |= ((i >> b) & 1) << (kLog2Points - 1 - b);
    reversed_[i] = static_cast<std::uint16_t>(r);
  }
  for (int k = 0; k < kSpectrumPoints / 2; ++k) {
    const double a = -2.0 * std::numbers::pi * k / kSpectrumPoints;
    twiddle_[k] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
  }
  // A sine of amplitude A gives a peak of A * sum(w) / 2; samples are in 16-bit units.
  scale_ = static_cast<float>(2.0 / (sum * 32768.0));
}

void TSpectrumAnalyser::Analyse(std::span<const float> mono, std::array<float, kSpectrumBins>& out) {
  for (int i = 0; i < kSpectrumPoints; ++i) {
    const float s = static_cast<std::size_t>(i) < mono.size() ? mono[i] : 0.0f;
    work_[reversed_[i]] = {s * window_[i], 0.0f};
  }
  // Iterative radix-2 decimation in time.
  for (int size = 2; size <= kSpectrumPoints; size <<= 1) {
    const int half = size / 2, step = kSpectrumPoints / size;
    for (int start = 0; start < kSpectrumPoints; start += size) {
      for (int k = 0; k < half; ++k) {
        // k*step stays below 512 because k < size/2 and step = 1024/size.
        const std::complex<float> t = twiddle_[k * step] * work_[start + k + half];
        work_[start + k + half] = work_[start + k] - t;
        work_[start + k] += t;
      }
    }
  }
  // Bins above 511 mirror the lower half for real input and are dropped; loud peaks are capped at
  // 1.0.
  for (int k = 0; k < kSpectrumBins; ++k) out[k] = std::min(1.0f, std::abs(work_[k]) * scale_);
}
