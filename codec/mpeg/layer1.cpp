// Layer I: 12 samples per subband and channel, 4-bit allocations (value 15 is
// forbidden), one 6-bit scale factor per allocated subband.

#include <cmath>

#include "codec/mpeg/layer12.h"

// The 64 values are computed once, on the first call. The index is masked to 0..63, and index 3
// gives 2 * 2^-1 = 1.0.
double LayerScaleFactor(int index) {
  static const auto table = [] {
    struct {
      double v[64];
    } t{};
    for (int i = 0; i < 63; ++i) t.v[i] = 2.0 * std::pow(2.0, -i / 3.0);
    t.v[63] = t.v[62];
    return t;
  }();
  return table.v[index & 63];
}

bool DecodeLayer1(TBitReader& bits, const TFrameHeader& header, TSubbandBlock& out) {
  const int nch = header.channels;
  // Joint stereo: subbands from the bound up share one sample stream. Mode extension 0..3 puts the
  // bound at 4, 8, 12 or 16.
  const int bound = header.mode == 1 ? 4 * header.modeExtension + 4 : kSubbands;
  int alloc[2][kSubbands] = {};
  double scale[2][kSubbands] = {};
  out.slots = 12;
  out.channels = nch;

  bool ok = true;
  for (int sb = 0; sb < kSubbands; ++sb) {
    for (int ch = 0; ch < nch; ++ch) {
      if (sb >= bound && ch == 1) {
        alloc[1][sb] = alloc[0][sb];  // joint stereo: one allocation for both
        continue;
      }
      alloc[ch][sb] = static_cast<int>(bits.Read(4));
      // A forbidden allocation is read as silence and the frame is reported damaged, but reading
      // continues through the frame.
      if (alloc[ch][sb] == 15) {
        ok = false;
        alloc[ch][sb] = 0;
      }
    }
  }
  for (int sb = 0; sb < kSubbands; ++sb)
    for (int ch = 0; ch < nch; ++ch)
      if (alloc[ch][sb]) scale[ch][sb] = LayerScaleFactor(static_cast<int>(bits.Read(6)));

  for (int s = 0; s < 12; ++s) {
    for (int sb = 0; sb < kSubbands; ++sb) {
      const int coded = sb >= bound ? 1 : nch;  // joint stereo: one sample for both
      for (int ch = 0; ch < coded; ++ch) {
        const int a = alloc[ch][sb];
        double fraction = 0.0;
        if (a) {
          // An allocation a codes each sample in a + 1 bits with 2^(a+1) - 1 levels: a = 2 reads 3
          // bits for 7 levels, and code 0 gives -6/7.
          const int nb = a + 1;
          fraction = Dequantise(static_cast<int>(bits.Read(nb)), (1 << nb) - 1);
        }
        out.s[ch][s][sb] = fraction * scale[ch][sb];
        // The shared sample is scaled by each channel's own scale factor.
        if (coded == 1 && nch == 2) out.s[1][s][sb] = fraction * scale[1][sb];
      }
    }
  }
  if (bits.Overrun()) ok = false;
  if (!ok) {
    for (int ch = 0; ch < nch; ++ch)
      for (int s = 0; s < 12; ++s)
        for (int sb = 0; sb < kSubbands; ++sb) out.s[ch][s][sb] = 0.0;
  }
  return ok;
}
