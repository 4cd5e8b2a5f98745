// Layer III requantisation (ISO/IEC 11172-3 2.4.3.4.7):
// xr = sign(is) * |is|^(4/3) * 2^((global_gain - 210 - 8 * subblock_gain) / 4)
//      * 2^-(scalefac_multiplier * (scalefac + preflag * pretab)).

#include <algorithm>
#include <cmath>

#include "codec/mpeg/layer3.h"

namespace {

constexpr int kMaxQuantised = 15 + 8191;  // escape value plus 13 linbits

const double* Pow43() {
  static const auto table = [] {
    static double t[kMaxQuantised + 1];
    for (int i = 0; i <= kMaxQuantised; ++i) t[i] = std::pow(static_cast<double>(i), 4.0 / 3.0);
    return t;
  }();
  return table;
}

// 2^(q/4) for the integer exponents a granule can produce: global_gain - 210 is at
// most 45, and subblock gain (8 x 7), scale factors (4 x 15) and pretab (4 x 3)
// subtract at most 128 more from -210.
constexpr int kMinGainExponent = -210 - 8 * 7 - 4 * (15 + 3);
constexpr int kMaxGainExponent = 255 - 210;

const double* GainTable() {
  static const auto table = [] {
    static double t[kMaxGainExponent - kMinGainExponent + 1];
    static constexpr double kQuarter[4] = {1.0, 1.189207115002721, 1.4142135623730951,
                                           1.6817928305074290};
    for (int q = kMinGainExponent; q <= kMaxGainExponent; ++q)
      t[q - kMinGainExponent] = std::ldexp(kQuarter[q & 3], q >> 2);
    return t;
  }();
  return table;
}

inline double Gain(int q) {
  return GainTable()[std::clamp(q, kMinGainExponent, kMaxGainExponent) - kMinGainExponent];
}

// |is| never exceeds kMaxQuantised: the Huffman stage adds at most 13 linbits to 15.
inline void ScaleRange(const int* is, double* xr, int from, int to, double gain,
                       const double* pow43) {
  for (int i = from; i < to; ++i) {
    const int v = is[i];
    const double m = pow43[v < 0 ? -v : v] * gain;
    xr[i] = v < 0 ? -m : m;
  }
}

}  // namespace

void Requantize(const TGranuleInfo& gi, const TScaleFactors& sf, int rateIndex, bool lsf,
                const int is[kGranuleLines], int nonzero, double xr[kGranuleLines]) {
  (void)lsf;
  const double* pow43 = Pow43();
  const int base = gi.globalGain - 210;
  const int shift = gi.scalefacScale ? 4 : 2;  // scalefac_multiplier in quarter steps
  const std::uint16_t* sfbLong = kSfbLong[rateIndex];
  const std::uint8_t* sfbShort = kSfbShort[rateIndex];
  int i = 0;
  const bool shortBlock = gi.windowSwitching && gi.blockType == 2;
  if (!shortBlock || gi.mixed) {
    // Long bands: all of a long block, below line 36 for a mixed block.
    const int limit = shortBlock ? 36 : kGranuleLines;
    for (int sfb = 0; sfb < kLongBands && i < limit && i < nonzero; ++sfb) {
      const int end = std::min<int>(std::min<int>(sfbLong[sfb + 1], limit), nonzero);
      const int q = base - shift * (sf.l[sfb] + gi.preflag * kPretab[sfb]);
      ScaleRange(is, xr, i, end, Gain(q), pow43);
      i = end;
    }
  }
  if (shortBlock) {
    int sfb = 0;
    while (sfbShort[sfb] * 3 < i) ++sfb;
    for (; sfb < kShortBands && i < nonzero; ++sfb) {
      const int width = sfbShort[sfb + 1] - sfbShort[sfb];
      for (int w = 0; w < 3 && i < nonzero; ++w) {
        const int end = std::min(i + width, nonzero);
        const int q = base - 8 * gi.subblockGain[w] - shift * sf.s[sfb][w];
        ScaleRange(is, xr, i, end, Gain(q), pow43);
        i = end;
      }
    }
  }
  for (; i < kGranuleLines; ++i) xr[i] = 0.0;
}
