#pragma once
// Helpers of the decoder tests: generated test signals, decoding with the core and
// with libmpg123 (the reference), and sample-by-sample comparison.

#include <cstdint>
#include <string>
#include <vector>

#include "codec/mpeg/mpeg_decoder.h"
#include "support/wavfiles.h"

namespace dectest {

using Pcm = std::vector<std::int16_t>;  // interleaved stereo

// A 16-bit WAV with two sines (WriteToneWav), low noise and sharp clicks every
// 0.25 s, so that encoders use short blocks and all quantisers.
void WriteTestSignal(const std::string& file, int rate, int channels, double seconds);

struct TCoreResult {
  Pcm pcm;
  std::uint64_t frames = 0;
  std::uint64_t damaged = 0;
  std::uint64_t formatChanges = 0;
  TMpegFormat first;
  TDecodeStatus endStatus = TDecodeStatus::End;
};
TCoreResult DecodeCore(TMpegInput& input, TMpegDecoderOptions options = {});
TCoreResult DecodeCoreFile(const std::string& file, TMpegDecoderOptions options = {});
TCoreResult DecodeCoreBytes(const std::vector<std::uint8_t>& bytes,
                            TMpegDecoderOptions options = {});

// libmpg123 with gapless trimming off, forced 16-bit signed stereo output.
struct TReferenceResult {
  Pcm pcm;
  long rate = 0;
  bool ok = false;
};
TReferenceResult DecodeReference(const std::string& file);

struct TDiff {
  int maxAbs = 0;
  double rms = 0.0;
  std::size_t compared = 0;  // stereo sample pairs
};
// Compares a[offset...] with b[0...] over the common length (pairs).
TDiff Compare(const Pcm& a, std::size_t offsetPairs, const Pcm& b);

// Root mean square of a PCM span, in 16-bit units.
double Rms(const Pcm& pcm, std::size_t fromPairs = 0);

}  // namespace dectest
