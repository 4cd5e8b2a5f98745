#pragma once
// The FFT unit's analysis: a Hann-windowed 1024-point FFT of a mono block,
// 512 magnitudes scaled so that a full-scale sine on a bin reads 1.0.

#include <array>
#include <complex>
#include <cstdint>
#include <span>

inline constexpr int kSpectrumPoints = 1024;
inline constexpr int kSpectrumBins = kSpectrumPoints / 2;

class TSpectrumAnalyser {
public:
  TSpectrumAnalyser();
  // `mono` holds the last kSpectrumPoints samples (fewer are padded with zeros).
  void Analyse(std::span<const float> mono, std::array<float, kSpectrumBins>& out);

private:
  std::array<float, kSpectrumPoints> window_{};
  std::array<std::complex<float>, kSpectrumPoints / 2> twiddle_{};
  std::array<std::uint16_t, kSpectrumPoints> reversed_{};
  std::array<std::complex<float>, kSpectrumPoints> work_{};
  float scale_ = 0;
};
