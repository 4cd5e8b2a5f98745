// Layer III scale factors: the MPEG-1 scheme with scfsi reuse (ISO/IEC 11172-3
// 2.4.2.7) and the MPEG-2 scheme with its partition tables and the intensity
// positions of the right channel (ISO/IEC 13818-3 2.4.3.2).

#include "codec/mpeg/layer3.h"

namespace {

// Largest value an slen-bit field holds, 2^slen - 1 (slen 3 gives 7, slen 0 gives 0); for MPEG-2
// the stereo stage takes this value as the band's illegal intensity position.
std::uint8_t MaxOf(int slen) { return static_cast<std::uint8_t>((1 << slen) - 1); }

}  // namespace

// Expects sf to be the same object for both granules of a channel, because groups reused through
// scfsi are not written again in granule 1.
void ReadScaleFactorsMpeg1(TMainDataReader& bits, const TGranuleInfo& gi, const int scfsi[4],
                           int granule, TScaleFactors& sf) {
  // Worked example: scalefac_compress 12 gives slen1 3 and slen2 2, so a long block reads 6*3 +
  // 5*3 + 5*2 + 5*2 = 53 bits.
  const int slen1 = kSlen[0][gi.scalefacCompress & 15];
  const int slen2 = kSlen[1][gi.scalefacCompress & 15];
  sf.intensityScale = 0;
  if (gi.windowSwitching && gi.blockType == 2) {
    int sfb = 0;
    if (gi.mixed) {
      // A mixed block first takes long bands 0..7 for its long part, then continues with short
      // band 3, so short bands 0..2 are never read here.
      for (; sfb < 8; ++sfb) sf.l[sfb] = static_cast<std::uint8_t>(bits.Read(slen1));
      sfb = 3;
    }
    for (; sfb < 12; ++sfb) {
      const int len = sfb < 6 ? slen1 : slen2;
      for (int w = 0; w < 3; ++w) sf.s[sfb][w] = static_cast<std::uint8_t>(bits.Read(len));
    }
    // Short band 12 is the uncoded top band; it carries no factor.
    for (int w = 0; w < 3; ++w) sf.s[12][w] = 0;
  } else {
    static constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
    for (int g = 0; g < 4; ++g) {
      if (scfsi[g] && granule == 1) continue;  // kept from granule 0
      const int len = g < 2 ? slen1 : slen2;
      for (int sfb = kGroupStart[g]; sfb < kGroupStart[g + 1]; ++sfb)
        sf.l[sfb] = static_cast<std::uint8_t>(bits.Read(len));
    }
    sf.l[21] = 0;
  }
  // These maxima only give the fields a defined value, since for MPEG-1 the stereo stage tests pos
  // >= 7 rather than reading them.
  for (auto& m : sf.lMax) m = 7;
  for (auto& m : sf.sMax) m = 7;
}

void ReadScaleFactorsLsf(TMainDataReader& bits, const TGranuleInfo& gi, bool intensityRight,
                         TScaleFactors& sf) {
  int slen[4] = {0, 0, 0, 0};
  int table = 0;
  int sfc = gi.scalefacCompress;
  if (!intensityRight) {
    if (sfc < 400) {
      // Worked example: 217 = 13*16 + 9 gives slen 13/5 = 2, 13%5 = 3, 9>>2 = 2, 9&3 = 1,
      // partition table 0.
      slen[0] = (sfc >> 4) / 5;
      slen[1] = (sfc >> 4) % 5;
      slen[2] = (sfc & 15) >> 2;
      slen[3] = sfc & 3;
      table = 0;
    } else if (sfc < 500) {
      sfc -= 400;
      slen[0] = (sfc >> 2) / 5;
      slen[1] = (sfc >> 2) % 5;
      slen[2] = sfc & 3;
      table = 1;
    } else {
      sfc -= 500;
      slen[0] = sfc / 3;
      slen[1] = sfc % 3;
      table = 2;
    }
    sf.intensityScale = 0;
  } else {
    // Bit 0 selects intensity_scale and the rest picks slen; for example isfc 100 gives 100/36 =
    // 2, 28/6 = 4, 28%6 = 4 with table 3.
    sf.intensityScale = sfc & 1;
    int isfc = sfc >> 1;
    if (isfc < 180) {
      slen[0] = isfc / 36;
      slen[1] = (isfc % 36) / 6;
      slen[2] = (isfc % 36) % 6;
      table = 3;
    } else if (isfc < 244) {
      isfc -= 180;
      slen[0] = (isfc % 64) >> 4;
      slen[1] = (isfc % 16) >> 2;
      slen[2] = isfc % 4;
      table = 4;
    } else {
      isfc -= 244;
      slen[0] = isfc / 3;
      slen[1] = isfc % 3;
      table = 5;
    }
  }
  const int kind = (gi.windowSwitching && gi.blockType == 2) ? (gi.mixed ? 2 : 1) : 0;
  const std::uint8_t* counts = kLsfSfbCount[table][kind];

  // Values are read in band order: long bands first (all of a long block, the
  // first six of a mixed block), then short bands window by window.
  int longBand = 0;
  // shortValue counts 3 * band + window; a mixed block begins at 9, which is band 3, window 0.
  int shortValue = kind == 2 ? 3 * 3 : 0;  // mixed blocks start at short band 3
  const int longCount = kind == 0 ? 21 : (kind == 2 ? 6 : 0);
  for (int g = 0; g < 4; ++g) {
    for (int n = 0; n < counts[g]; ++n) {
      const std::uint32_t v = bits.Read(slen[g]);
      // Values beyond the 21 or 6 long bands or beyond 36 short values are still read, so the bit
      // position stays right, but they are dropped.
      if (longBand < longCount) {
        sf.l[longBand] = static_cast<std::uint8_t>(v);
        sf.lMax[longBand] = MaxOf(slen[g]);
        ++longBand;
      } else if (shortValue < 12 * 3) {
        const int sfb = shortValue / 3;
        sf.s[sfb][shortValue % 3] = static_cast<std::uint8_t>(v);
        sf.sMax[sfb] = MaxOf(slen[g]);
        ++shortValue;
      }
    }
  }
  // Unread bands get factor 0 and inherit the previous band's maximum. A mixed block zeroes long
  // bands 6..21 with lMax[5], and a short block zeroes every long band with maximum 0.
  for (int sfb = longBand; sfb < kLongBands; ++sfb) {
    sf.l[sfb] = 0;
    sf.lMax[sfb] = sfb > 0 ? sf.lMax[sfb - 1] : 0;
  }
  for (int sfb = shortValue / 3; sfb < kShortBands; ++sfb) {
    sf.s[sfb][0] = sf.s[sfb][1] = sf.s[sfb][2] = 0;
    sf.sMax[sfb] = sfb > 0 ? sf.sMax[sfb - 1] : 0;
  }
}
