#pragma once
// Polyphase synthesis filterbank (ISO/IEC 11172-3 2.4.3.2, Annex A Figure 3-A.2):
// 32 subband samples per slot become 32 PCM samples. The half-rate variant keeps
// the lower 16 subbands and computes every second output sample. The variant is
// chosen once per stream; the history of each channel persists across frames.
// Both channels are filtered together, one in each lane of a two-double vector, so
// that the output is interleaved stereo as it leaves the windowing.

#include <cstdint>

#include "codec/mpeg/subband_block.h"

enum class TSynthesisVariant { Full, HalfRate };

class TSynthesis {
public:
  TSynthesis() {
    Reset();
    SetWideVectors(true);
  }
  void Reset();
  void SetVariant(TSynthesisVariant v) { variant_ = v; }
  TSynthesisVariant Variant() const { return variant_; }
  int SamplesPerSlot() const { return variant_ == TSynthesisVariant::Full ? 32 : 16; }
  // Full-rate windowing with four-double (AVX) vectors where the processor has them,
  // else with two-double (SSE2) vectors; both give identical output. On by default.
  void SetWideVectors(bool allowed);

  // Filters all slots of `block` and writes interleaved stereo 16-bit PCM,
  // SamplesPerSlot() pairs per slot; a single channel goes to both sides. The
  // gains (32 values per channel, left used for a single channel) scale the
  // subbands first when given.
  void Run(const TSubbandBlock& block, const double* gainsLeft, const double* gainsRight,
           std::int16_t* out);

private:
  TSynthesisVariant variant_ = TSynthesisVariant::Full;
  // The V vector history as a ring of 16 x 64 values, both channels side by side
  // ([i][0] left, [i][1] right), stored twice so that the windowing reads 1024
  // consecutive values without wrapping.
  alignas(64) double v_[2048][2];
  int offset_ = 0;
  bool wide_ = false;
};

// The matrixing stage on its own, as Run computes it:
// V[i] = sum_k S[k] cos((16 + i)(2k + 1) pi / 64), i = 0..63, for two channels.
void SynthesisMatrix(const double s[2][kSubbands], double v[2][64]);
