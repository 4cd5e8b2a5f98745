#pragma once
// Converts 16-bit interleaved stereo PCM from one sample rate to another by
// linear interpolation, block by block, carrying the position and the last
// sample across blocks. The WAV-file output uses it to keep the part of a
// stream behind a change of sample rate in the file's one rate.

#include <cstdint>
#include <span>
#include <vector>

class TRateConverter {
public:
  // Starts a conversion from `fromRate` to `toRate` (both above 0).
  void Reset(std::uint32_t fromRate, std::uint32_t toRate);
  std::uint32_t FromRate() const { return from_; }
  // Appends the converted samples of `pcm` (stereo pairs) to `out` as bytes.
  void Convert(std::span<const std::int16_t> pcm, std::vector<std::uint8_t>& out);

private:
  std::uint32_t from_ = 0;
  double step_ = 1.0;  // input samples per output sample
  double pos_ = 0.0;   // next output's position; 0 is the last sample of the previous block
  std::int16_t last_[2] = {0, 0};
  bool haveLast_ = false;
};
