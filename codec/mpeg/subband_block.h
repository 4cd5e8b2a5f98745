#pragma once
// The hand-over from the layer decoders to the synthesis: 32 subband samples per
// channel and time slot, for all slots of one frame.

inline constexpr int kSubbands = 32;
inline constexpr int kMaxSlots = 36;  // Layer II and MPEG-1 Layer III: 1152 / 32

struct TSubbandBlock {
  int slots = 0;
  int channels = 0;
  alignas(64) double s[2][kMaxSlots][kSubbands];
};
