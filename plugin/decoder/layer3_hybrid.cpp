// Layer III hybrid filterbank stages (ISO/IEC 11172-3 2.4.3.4.10): reordering of
// short blocks, alias reduction, IMDCT with the block-type windows, overlap-add and
// the frequency inversion of odd subbands.

#include <algorithm>
#include <cmath>

#include "plugin/decoder/layer3.h"

namespace {

struct THybridTables {
  double cs[8], ca[8];
  double window[4][36];     // long windows by block type (type 2: short window in [0..11])
  double dct18[18][18];     // DCT-IV kernel cos(pi/72 (2n+1)(2k+1)), indexed [k][n]
  double dct6[6][6];        // DCT-IV kernel cos(pi/24 (2n+1)(2k+1))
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
    for (int n = 0; n < 18; ++n)
      for (int k = 0; k < 18; ++k) h.dct18[k][n] = std::cos(M_PI / 72 * (2 * n + 1) * (2 * k + 1));
    for (int n = 0; n < 6; ++n)
      for (int k = 0; k < 6; ++k) h.dct6[n][k] = std::cos(M_PI / 24 * (2 * n + 1) * (2 * k + 1));
    return h;
  }();
  return t;
}

// 36-point IMDCT: y[i] = sum X[k] cos(pi/72 (2i + 19)(2k + 1)), built from the
// 18-point DCT-IV c[] by its symmetries.
inline void Imdct36(const double* x, const THybridTables& t, double* y) {
  // Column by column, so that the 18 sums stay independent (and vectorise).
  double c[18];
  for (int n = 0; n < 18; ++n) c[n] = x[0] * t.dct18[0][n];
  for (int k = 1; k < 18; ++k) {
    const double xk = x[k];
    const double* col = t.dct18[k];
    for (int n = 0; n < 18; ++n) c[n] += xk * col[n];
  }
  for (int i = 0; i < 9; ++i) y[i] = c[i + 9];
  for (int i = 9; i < 27; ++i) y[i] = -c[26 - i];
  for (int i = 27; i < 36; ++i) y[i] = -c[i - 27];
}

// 12-point IMDCT: y[i] = sum X[k] cos(pi/24 (2i + 7)(2k + 1)).
inline void Imdct12(const double* x, int stride, const THybridTables& t, double* y) {
  double c[6];
  for (int n = 0; n < 6; ++n) {
    double s = 0.0;
    for (int k = 0; k < 6; ++k) s += x[k * stride] * t.dct6[n][k];
    c[n] = s;
  }
  for (int i = 0; i < 3; ++i) y[i] = c[i + 3];
  for (int i = 3; i < 9; ++i) y[i] = -c[8 - i];
  for (int i = 9; i < 12; ++i) y[i] = -c[i - 9];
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
        Imdct12(x + w, 3, t, y);
        for (int i = 0; i < 12; ++i) z[6 + 6 * w + i] += y[i] * t.window[2][i];
      }
    } else {
      const int type = (gi.windowSwitching && !(gi.mixed && sb < 2)) ? gi.blockType : 0;
      double y[36];
      Imdct36(x, t, y);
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
