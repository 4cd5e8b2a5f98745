#pragma once
// The tag's ChannelMode for a stream that only tells its channel count (WAVE,
// ASF): 1 mono, 2 stereo, 5..7 four, six and eight channels, 0 for any other.

#include <cstdint>

constexpr std::uint8_t ChannelModeOf(unsigned channels) {
  switch (channels) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 5;
    case 6: return 6;
    case 8: return 7;
    default: return 0;
  }
}
