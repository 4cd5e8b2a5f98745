// Layer III hybrid filterbank stages (ISO/IEC 11172-3 2.4.3.4.10): reordering of
// short blocks, alias reduction, IMDCT with the block-type windows, overlap-add and
// the frequency inversion of odd subbands.

#include <algorithm>
#include <cmath>

#include "plugin/decoder/layer3.h"
#include "plugin/decoder/layer3_imdct.h"

namespace {

struct THybridTables {
  double cs[8], ca[8];
  double window[4][36];     // long windows by block type (type 2: short window in [0..11])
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
                     double overlap[kSubbands][18], double out[][kSubbands], int firstSlot) {
  const THybridTables& t = Tables();
  const bool shortBlock = gi.windowSwitching && gi.blockType == 2;
  // Subbands above the last nonzero line (after alias reduction, one more) carry
  // only the overlap of the previous granule.
  int active = (nonzero + 17) / 18 + 1;
  if (active > kSubbands) active = kSubbands;
  for (int sb = 0; sb < kSubbands; ++sb) {
    double z[36];
    const double* x = xr + 18 * sb;
    if (sb >= active) {
      for (double& v : z) v = 0.0;
    } else if (shortBlock && !(gi.mixed && sb < 2)) {
      for (double& v : z) v = 0.0;
      for (int w = 0; w < 3; ++w) {
        double y[12];
        Imdct12(x + w, 3, y);
        for (int i = 0; i < 12; ++i) z[6 + 6 * w + i] += y[i] * t.window[2][i];
      }
    } else {
      const int type = (gi.windowSwitching && !(gi.mixed && sb < 2)) ? gi.blockType : 0;
      double y[36];
      Imdct36(x, y);
      const double* win = t.window[type];
      for (int i = 0; i < 36; ++i) z[i] = y[i] * win[i];
    }
    double* prev = overlap[sb];
    const bool invert = sb & 1;
    for (int i = 0; i < 18; ++i) {
      double v = z[i] + prev[i];
      prev[i] = z[18 + i];
      if (invert && (i & 1)) v = -v;
      out[firstSlot + i][sb] = v;
    }
  }
}
