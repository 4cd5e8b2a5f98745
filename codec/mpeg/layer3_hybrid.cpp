// Layer III hybrid filterbank stages (ISO/IEC 11172-3 2.4.3.4.10): reordering of
// short blocks, alias reduction, IMDCT with the block-type windows, overlap-add and
// the frequency inversion of odd subbands.

#include <algorithm>
#include <cmath>

#include "codec/mpeg/layer3.h"
#include "codec/mpeg/layer3_imdct.h"
#include "codec/mpeg/simd_pair.h"

namespace {

struct THybridTables {
  double cs[8], ca[8];
  double window[4][36];     // long windows by block type (type 2: short window in [0..11])
  // The long windows with each value twice, for two subbands at once.
  alignas(16) double windowPair[4][36][2];
  // 1 for both lanes, except -1 in lane 1 (the odd subband) at odd i: the frequency
  // inversion of ISO/IEC 11172-3 2.4.3.4.10.3.
  alignas(16) double inversion[18][2];
};

const THybridTables& Tables() {
  static const THybridTables t = [] {
    THybridTables h{};
    for (int i = 0; i < 8; ++i) {
      const double sq = std::sqrt(1.0 + kAliasC[i] * kAliasC[i]);
      h.cs[i] = 1.0 / sq;
      h.ca[i] = kAliasC[i] / sq;
    }
    for (int i = 0; i < 36; ++i) h.window[0][i] = std::sin(M_PI / 36 * (i + 0.5));
    for (int i = 0; i < 36; ++i) {
      double start;
      if (i < 18) start = std::sin(M_PI / 36 * (i + 0.5));
      else if (i < 24) start = 1.0;
      else if (i < 30) start = std::sin(M_PI / 12 * (i - 18 + 0.5));
      else start = 0.0;
      h.window[1][i] = start;
      h.window[3][35 - i] = start;  // the stop window mirrors the start window
    }
    for (int i = 0; i < 12; ++i) h.window[2][i] = std::sin(M_PI / 12 * (i + 0.5));
    for (int type = 0; type < 4; ++type)
      for (int i = 0; i < 36; ++i) h.windowPair[type][i][0] = h.windowPair[type][i][1] = h.window[type][i];
    for (int i = 0; i < 18; ++i) {
      h.inversion[i][0] = 1.0;
      h.inversion[i][1] = (i & 1) ? -1.0 : 1.0;
    }
    return h;
  }();
  return t;
}

}  // namespace

int ReorderShortBlocks(const TGranuleInfo& gi, int rateIndex, double xr[kGranuleLines],
                       int nonzero) {
  if (!(gi.windowSwitching && gi.blockType == 2)) return nonzero;
  const std::uint8_t* sfbShort = kSfbShort[rateIndex];
  double tmp[kGranuleLines];
  int sfb = gi.mixed ? 3 : 0;
  const int first = 3 * sfbShort[sfb];
  for (int i = 0; i < first; ++i) tmp[i] = xr[i];
  // Line k of window w in band sfb goes to 3 * (start + k) + w: the windows of one
  // frequency are neighbours, as the IMDCT of each subband reads them.
  for (; sfb < kShortBands; ++sfb) {
    const int start = sfbShort[sfb];
    const int width = sfbShort[sfb + 1] - start;
    const double* src = xr + 3 * start;
    for (int w = 0; w < 3; ++w)
      for (int k = 0; k < width; ++k) tmp[3 * (start + k) + w] = src[w * width + k];
  }
  for (int i = 0; i < kGranuleLines; ++i) xr[i] = tmp[i];
  // Reordering spreads a band's windows over the whole band: the nonzero lines now
  // reach the end of the band that held the last nonzero line.
  int band = 0;
  while (band < kShortBands && 3 * sfbShort[band + 1] < nonzero) ++band;
  return std::max(nonzero, 3 * sfbShort[std::min(band + 1, kShortBands)]);
}

void ReduceAliases(const TGranuleInfo& gi, double xr[kGranuleLines], int nonzero) {
  const bool shortBlock = gi.windowSwitching && gi.blockType == 2;
  if (shortBlock && !gi.mixed) return;
  const THybridTables& t = Tables();
  int bounds = shortBlock ? 1 : (nonzero + 17) / 18;  // butterflies between subbands
  if (bounds > 31) bounds = 31;
  for (int sb = 1; sb <= bounds; ++sb) {
    double* up = xr + 18 * sb - 1;
    double* down = xr + 18 * sb;
    for (int i = 0; i < 8; ++i) {
      const double bu = up[-i], bd = down[i];
      up[-i] = bu * t.cs[i] - bd * t.ca[i];
      down[i] = bd * t.cs[i] + bu * t.ca[i];
    }
  }
}

void HybridSynthesis(const TGranuleInfo& gi, const double xr[kGranuleLines], int nonzero,
                     double overlap[kSubbands / 2][18][2], double out[][kSubbands],
                     int firstSlot) {
  const THybridTables& t = Tables();
  const bool shortBlock = gi.windowSwitching && gi.blockType == 2;
  // Subbands above the last nonzero line (after alias reduction, one more) carry
  // only the overlap of the previous granule.
  int active = (nonzero + 17) / 18 + 1;
  if (active > kSubbands) active = kSubbands;
  // Subbands 2p and 2p + 1 go together, one per lane; they always have the same
  // block type (a mixed block switches after subband 1).
  for (int p = 0; p < kSubbands / 2; ++p) {
    const int sb = 2 * p;
    alignas(16) double z[36][2];
    const double* x = xr + 18 * sb;
    if (sb >= active) {
      for (auto& v : z) v[0] = v[1] = 0.0;
    } else if (shortBlock && !(gi.mixed && sb < 2)) {
      for (auto& v : z) v[0] = v[1] = 0.0;
      for (int lane = 0; lane < 2; ++lane) {
        for (int w = 0; w < 3; ++w) {
          double y[12];
          Imdct12(x + 18 * lane + w, 3, y);
          for (int i = 0; i < 12; ++i) z[6 + 6 * w + i][lane] += y[i] * t.window[2][i];
        }
      }
    } else {
      const int type = (gi.windowSwitching && !(gi.mixed && sb < 2)) ? gi.blockType : 0;
      Imdct36Pair(x, x + 18, z);
      const double (*win)[2] = t.windowPair[type];
#pragma GCC unroll 36
      for (int i = 0; i < 36; ++i) StorePair(z[i], LoadPair(z[i]) * LoadPair(win[i]));
    }
    // Overlap-add with the second half of the previous granule, frequency inversion.
    double (*prev)[2] = overlap[p];
#pragma GCC unroll 18
    for (int i = 0; i < 18; ++i) {
      const TPair v = (LoadPair(z[i]) + LoadPair(prev[i])) * LoadPair(t.inversion[i]);
      StorePair(prev[i], LoadPair(z[18 + i]));
      StorePair(&out[firstSlot + i][sb], v);
    }
  }
}
