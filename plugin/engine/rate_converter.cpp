#include "plugin/engine/rate_converter.h"

#include <cmath>

void TRateConverter::Reset(std::uint32_t fromRate, std::uint32_t toRate) {
  from_ = fromRate;
  step_ = toRate > 0 ? static_cast<double>(fromRate) / toRate : 1.0;
  pos_ = 0.0;
  haveLast_ = false;
}

void TRateConverter::Convert(std::span<const std::int16_t> pcm, std::vector<std::uint8_t>& out) {
  const std::size_t n = pcm.size() / 2;
  if (n == 0) return;
  if (!haveLast_) {
    // The first block starts at its own first sample.
    last_[0] = pcm[0];
    last_[1] = pcm[1];
    haveLast_ = true;
    pos_ += 1.0;
  }
  // Sample i of the block with the carried one in front: 0 is last_, i is pcm pair i - 1.
  const auto at = [&](std::size_t i, int ch) -> double {
    return i == 0 ? last_[ch] : pcm[2 * (i - 1) + static_cast<std::size_t>(ch)];
  };
  while (pos_ < static_cast<double>(n)) {
    const auto i = static_cast<std::size_t>(pos_);
    const double f = pos_ - static_cast<double>(i);
    for (int ch = 0; ch < 2; ++ch) {
      const double v = at(i, ch) * (1.0 - f) + at(i + 1, ch) * f;
      const auto s = static_cast<std::int16_t>(std::lround(v));
      out.push_back(static_cast<std::uint8_t>(s & 0xFF));
      out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    pos_ += step_;
  }
  pos_ -= static_cast<double>(n);
  last_[0] = pcm[2 * (n - 1)];
  last_[1] = pcm[2 * (n - 1) + 1];
}
