#pragma once
// Conversion of synthesis output (already scaled to 16-bit units) to PCM samples.

#include <cstdint>
#include <cstring>

// Rounds to nearest (ties to even, as the FPU does) and clips to -32768..32767.
// Adding 1.5 * 2^52 leaves the rounded integer in the low mantissa bits, which is
// much cheaper than a library rounding call in the synthesis loop.
inline std::int16_t ToPcm16(double v) {
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  const double shifted = v + 6755399441055744.0;
  std::int64_t bits;
  std::memcpy(&bits, &shifted, sizeof bits);
  return static_cast<std::int16_t>(static_cast<std::int32_t>(bits & 0xFFFFFFFF));
}
