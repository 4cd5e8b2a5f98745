#pragma once
// Conversion of synthesis output (already scaled to 16-bit units) to PCM samples.

#include <cmath>
#include <cstdint>

// Rounds to nearest and clips to -32768..32767.
inline std::int16_t ToPcm16(double v) {
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<std::int16_t>(std::lrint(v));
}
