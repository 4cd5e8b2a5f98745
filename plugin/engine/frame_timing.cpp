/*
 * Converts between frame counts, milliseconds and bytes using the figures of a stream's first
 * frame header. It gives a frame's duration from its rate index and a frame count estimated from
 * the input size, and it rounds frame counts and milliseconds in both directions.
 */
#include "plugin/engine/frame_timing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<int, 9> kRates = {44100, 48000, 32000, 22050, 24000,
                                       16000, 11025, 12000, 8000};

}  // namespace

double FrameDurationMs(int rateIndex) {
  if (rateIndex < 0 || rateIndex >= static_cast<int>(kRates.size())) return 0.0;
  // For example, index 0 gives 1152 × 1000 / 44100 ≈ 26.12 ms, and index 3 gives 576 × 1000 /
  // 22050 ≈ 26.12 ms.
  const double samples = rateIndex < 3 ? 1152.0 : 576.0;
  return samples * 1000.0 / kRates[static_cast<std::size_t>(rateIndex)];
}

int FrameLengthWithoutPadding(const TFrameHeader& header) { return UnpaddedFrameBytes(header); }

std::int64_t EstimatedFrames(std::int64_t inputSize, const TFrameHeader& first) {
  const int length = FrameLengthWithoutPadding(first);
  if (inputSize <= 0 || length <= 0) return 0;
  // For example, 417-byte unpadded frames in 4,180,000 bytes give 4,180,000 / 418 = 10,000 frames.
  return inputSize / (length + 1);
}

std::int32_t FramesToMs(std::int64_t frames, double frameMs) {
  const double ms = std::round(static_cast<double>(frames) * frameMs);
  // Rounding happens before the clamp, so negative counts give 0 and very large ones give the
  // int32 maximum.
  return static_cast<std::int32_t>(std::clamp(ms, 0.0, 2147483647.0));
}

std::int64_t MsToFrames(std::int64_t ms, double frameMs) {
  // A duration of zero or less, as an unknown rate index gives, yields frame 0 instead of a
  // division by it.
  if (frameMs <= 0.0) return 0;
  return static_cast<std::int64_t>(std::llround(static_cast<double>(ms) / frameMs));
}
