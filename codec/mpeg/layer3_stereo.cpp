// Layer III stereo processing: mid/side and intensity stereo (ISO/IEC 11172-3
// 2.4.3.4.9, ISO/IEC 13818-3 2.4.3.2 for the MPEG-2 intensity positions). Works on
// the lines in bitstream order, before short blocks are reordered.

#include <algorithm>
#include <cmath>

#include "codec/mpeg/layer3.h"

namespace {

constexpr double kInvSqrt2 = 0.70710678118654752440;

inline void MidSide(double* l, double* r, int from, int to) {
  for (int i = from; i < to; ++i) {
    const double m = l[i], s = r[i];
    l[i] = (m + s) * kInvSqrt2;
    r[i] = (m - s) * kInvSqrt2;
  }
}

struct TIntensityRatio {
  double left, right;
};

// MPEG-1: is_ratio = tan(is_pos * pi / 12); positions 7 and above are illegal.
TIntensityRatio Mpeg1Ratio(int pos) {
  if (pos == 6) return {1.0, 0.0};
  const double t = std::tan(pos * M_PI / 12.0);
  return {t / (1.0 + t), 1.0 / (1.0 + t)};
}

// MPEG-2: powers of i0 = 2^-1/4 (intensity_scale 0) or 2^-1/2 (intensity_scale 1).
TIntensityRatio LsfRatio(int pos, int intensityScale) {
  const double i0 = intensityScale ? kInvSqrt2 : 0.84089641525371454303;
  if (pos == 0) return {1.0, 1.0};
  if (pos & 1) return {std::pow(i0, (pos + 1) / 2), 1.0};
  return {1.0, std::pow(i0, pos / 2)};
}

// Applies intensity to one band, or mid/side (when on) where the position is illegal.
void IntensityBand(double* l, double* r, int from, int to, int pos, int maxPos, bool lsf,
                   int intensityScale, bool ms) {
  const bool illegal = lsf ? pos == maxPos : pos >= 7;
  if (illegal) {
    if (ms) MidSide(l, r, from, to);
    return;
  }
  const TIntensityRatio k = lsf ? LsfRatio(pos, intensityScale) : Mpeg1Ratio(pos);
  for (int i = from; i < to; ++i) {
    const double v = l[i];
    l[i] = v * k.left;
    r[i] = v * k.right;
  }
}

bool AnyNonzero(const double* x, int from, int to) {
  for (int i = from; i < to; ++i)
    if (x[i] != 0.0) return true;
  return false;
}

}  // namespace

void ProcessStereo(const TFrameHeader& header, const TGranuleInfo& gi, const TScaleFactors& sf,
                   bool lsf, double xr[2][kGranuleLines], int nonzero[2]) {
  if (header.mode != 1) return;
  const bool ms = (header.modeExtension & 2) != 0;
  const bool intensity = (header.modeExtension & 1) != 0;
  double* l = xr[0];
  double* r = xr[1];
  const int top = std::max(nonzero[0], nonzero[1]);
  if (!intensity) {
    if (ms) MidSide(l, r, 0, top);
    nonzero[0] = nonzero[1] = top;
    return;
  }
  const std::uint16_t* sfbLong = kSfbLong[header.rateIndex];
  const std::uint8_t* sfbShort = kSfbShort[header.rateIndex];
  const bool shortBlock = gi.windowSwitching && gi.blockType == 2;

  if (!shortBlock) {
    int last = std::min(nonzero[1], kGranuleLines) - 1;
    while (last >= 0 && r[last] == 0.0) --last;
    int sfb = 0;
    while (sfb < kLongBands && sfbLong[sfb] <= last) ++sfb;
    if (ms) MidSide(l, r, 0, sfbLong[sfb]);
    for (; sfb < kLongBands; ++sfb) {
      const int src = sfb == kLongBands - 1 ? sfb - 1 : sfb;  // the top band uses band 20
      IntensityBand(l, r, sfbLong[sfb], sfbLong[sfb + 1], sf.l[src], sf.lMax[src], lsf,
                    sf.intensityScale, ms);
    }
  } else {
    int first = 0;
    if (gi.mixed) {
      // The long part of a mixed block stays stereo.
      if (ms) MidSide(l, r, 0, 36);
      first = 3;
    }
    for (int w = 0; w < 3; ++w) {
      int bound = first;  // first band of window w above the right channel's last line
      for (int sfb = kShortBands - 1; sfb >= first; --sfb) {
        const int width = sfbShort[sfb + 1] - sfbShort[sfb];
        const int start = 3 * sfbShort[sfb] + w * width;
        if (AnyNonzero(r, start, start + width)) {
          bound = sfb + 1;
          break;
        }
      }
      for (int sfb = first; sfb < kShortBands; ++sfb) {
        const int width = sfbShort[sfb + 1] - sfbShort[sfb];
        const int start = 3 * sfbShort[sfb] + w * width;
        if (sfb < bound) {
          if (ms) MidSide(l, r, start, start + width);
          continue;
        }
        const int src = sfb == kShortBands - 1 ? sfb - 1 : sfb;
        IntensityBand(l, r, start, start + width, sf.s[src][w], sf.sMax[src], lsf,
                      sf.intensityScale, ms);
      }
    }
  }
  nonzero[0] = nonzero[1] = top;
}
