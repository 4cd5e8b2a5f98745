#pragma once
// Polyphase synthesis filterbank (ISO/IEC 11172-3 2.4.3.2, Annex A Figure 3-A.2):
// 32 subband samples per slot become 32 PCM samples. The half-rate variant keeps
// the lower 16 subbands and computes every second output sample. The variant is
// chosen once per stream; the history of each channel persists across frames.

#include <cstdint>

#include "plugin/decoder/subband_block.h"

enum class TSynthesisVariant { Full, HalfRate };

class TSynthesis {
public:
  TSynthesis() { Reset(); }
  void Reset();
  void SetVariant(TSynthesisVariant v) { variant_ = v; }
  TSynthesisVariant Variant() const { return variant_; }
  int SamplesPerSlot() const { return variant_ == TSynthesisVariant::Full ? 32 : 16; }

  // Filters `count` slots of channel `ch` and writes 16-bit PCM to out[0],
  // out[stride], ... . `gains` (32 values) scales the subbands first when given.
  void Run(int ch, const double (*slots)[kSubbands], int count, const double* gains,
           std::int16_t* out, int stride);

private:
  TSynthesisVariant variant_ = TSynthesisVariant::Full;
  // Each channel's V vector history as a ring of 16 x 64 values stored twice, so
  // that the windowing reads 1024 consecutive values without wrapping.
  alignas(64) double v_[2][2048];
  int offset_[2];
};
