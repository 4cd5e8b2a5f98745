#pragma once
// A small MPEG-1 Layer I encoder for the tests (no Layer I encoder exists in
// Debian): the standard analysis filterbank and a fixed bit allocation.

#include <cstdint>
#include <vector>

namespace dectest {

struct TLayer1Options {
  int sampleRate = 48000;  // 32000 or 48000 (no padding needed at 448 kbit/s)
  int channels = 2;
  bool crc = true;         // without CRC the header begins with 16 one bits
};

// Encodes interleaved 16-bit PCM at 448 kbit/s; returns the stream bytes.
std::vector<std::uint8_t> EncodeLayer1(const std::vector<std::int16_t>& pcm,
                                       const TLayer1Options& options);

}  // namespace dectest
