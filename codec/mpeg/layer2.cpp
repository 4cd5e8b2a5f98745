// Layer II: allocation table chosen by version, sample rate and bit rate per
// channel; scale-factor selection information; three granules of 12 samples with
// grouped codes for the 3-, 5- and 9-step quantisers.

#include <algorithm>
#include <bit>
#include <cstdint>

#include "codec/mpeg/layer12.h"
#include "codec/mpeg/layer2_tables.h"

namespace {

// ISO/IEC 11172-3 Annex B, Table 3-B.2 selection: by bit rate per channel and
// sample rate. The lower sampling frequencies have one table.
const TAllocTable& SelectTable(const TFrameHeader& h) {
  if (h.Lsf()) return layer2::kTableLsf;
  const int perChannel = h.bitrate / h.channels;
  if (perChannel <= 48) return h.sampleRate == 32000 ? layer2::kTableD : layer2::kTableC;
  if (perChannel <= 80 || h.sampleRate == 48000) return layer2::kTableA;
  return layer2::kTableB;
}

// Grouped codes split into their three samples (c = s0 + levels * (s1 + levels * s2)),
// tabulated once for the 3-, 5- and 9-step quantisers.
struct TGroupTables {
  std::uint8_t g3[32][3], g5[128][3], g9[1024][3];
};

const TGroupTables& Groups() {
  static const TGroupTables t = [] {
    TGroupTables g{};
    auto fill = [](std::uint8_t (*out)[3], int count, int levels) {
      for (int c = 0; c < count; ++c) {
        int v = c;
        for (int i = 0; i < 3; ++i) {
          out[c][i] = static_cast<std::uint8_t>(v % levels);
          v /= levels;
        }
      }
    };
    fill(g.g3, 32, 3);
    fill(g.g5, 128, 5);
    fill(g.g9, 1024, 9);
    return g;
  }();
  return t;
}

// How one subband's samples are coded: `bits` per code; for the 3-, 5- and 9-step
// quantisers `group` splits a code into its three samples, the others code each
// sample in n bits for 2^n - 1 steps.
struct TBandCoding {
  int bits = 0;
  const std::uint8_t (*group)[3] = nullptr;
};

TBandCoding CodingOf(int levels) {
  const TGroupTables& g = Groups();
  switch (levels) {
    case 3: return {5, g.g3};
    case 5: return {7, g.g5};
    case 9: return {10, g.g9};
    default: return {static_cast<int>(std::bit_width(static_cast<unsigned>(levels))), nullptr};
  }
}

inline void ReadTriple(TBitReader& bits, const TBandCoding& c, int out[3]) {
  if (c.group) {
    const std::uint8_t* v = c.group[bits.Read(c.bits)];
    for (int i = 0; i < 3; ++i) out[i] = v[i];
  } else if (3 * c.bits <= 24) {  // the three codes in one read, first sample on top
    const std::uint32_t w = bits.Read(3 * c.bits);
    const std::uint32_t mask = (1u << c.bits) - 1u;
    out[0] = static_cast<int>(w >> (2 * c.bits));
    out[1] = static_cast<int>((w >> c.bits) & mask);
    out[2] = static_cast<int>(w & mask);
  } else {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<int>(bits.Read(c.bits));
  }
}

}  // namespace

bool DecodeLayer2(TBitReader& bits, const TFrameHeader& header, TSubbandBlock& out) {
  const int nch = header.channels;
  const TAllocTable& table = SelectTable(header);
  const int sblimit = table.sblimit;
  const int bound = header.mode == 1 ? std::min(4 * header.modeExtension + 4, sblimit) : sblimit;
  int levels[2][kSubbands] = {};
  int scfsi[2][kSubbands] = {};
  double scale[2][kSubbands][3] = {};
  out.slots = 36;
  out.channels = nch;

  for (int sb = 0; sb < sblimit; ++sb) {
    const TAllocBand& band = *table.bands[sb];
    for (int ch = 0; ch < nch; ++ch) {
      if (sb >= bound && ch == 1) {
        levels[1][sb] = levels[0][sb];
        continue;
      }
      levels[ch][sb] = band.levels[bits.Read(band.bits)];
    }
  }
  for (int sb = 0; sb < sblimit; ++sb)
    for (int ch = 0; ch < nch; ++ch)
      if (levels[ch][sb]) scfsi[ch][sb] = static_cast<int>(bits.Read(2));
  for (int sb = 0; sb < sblimit; ++sb) {
    for (int ch = 0; ch < nch; ++ch) {
      if (!levels[ch][sb]) continue;
      double* s = scale[ch][sb];
      switch (scfsi[ch][sb]) {
        case 0:
          for (int p = 0; p < 3; ++p) s[p] = LayerScaleFactor(static_cast<int>(bits.Read(6)));
          break;
        case 1:
          s[0] = s[1] = LayerScaleFactor(static_cast<int>(bits.Read(6)));
          s[2] = LayerScaleFactor(static_cast<int>(bits.Read(6)));
          break;
        case 2:
          s[0] = s[1] = s[2] = LayerScaleFactor(static_cast<int>(bits.Read(6)));
          break;
        default:
          s[0] = LayerScaleFactor(static_cast<int>(bits.Read(6)));
          s[1] = s[2] = LayerScaleFactor(static_cast<int>(bits.Read(6)));
          break;
      }
    }
  }

  // Per band and part: scale / levels, so that a sample is (2v - levels + 1) * step
  // without a division per sample.
  double step[2][kSubbands][3] = {};
  for (int ch = 0; ch < nch; ++ch)
    for (int sb = 0; sb < sblimit; ++sb)
      if (levels[ch][sb])
        for (int p = 0; p < 3; ++p) step[ch][sb][p] = scale[ch][sb][p] / levels[ch][sb];

  TBandCoding coding[2][kSubbands];
  for (int ch = 0; ch < nch; ++ch)
    for (int sb = 0; sb < sblimit; ++sb)
      if (levels[ch][sb]) coding[ch][sb] = CodingOf(levels[ch][sb]);

  for (int gr = 0; gr < 12; ++gr) {
    const int part = gr / 4;  // scale-factor part: granules 0-3, 4-7, 8-11
    for (int sb = 0; sb < sblimit; ++sb) {
      const int coded = sb >= bound ? 1 : nch;
      for (int ch = 0; ch < coded; ++ch) {
        const int lv = levels[ch][sb];
        int steps[3] = {0, 0, 0};  // 2v - levels + 1
        if (lv) {
          int code[3];
          ReadTriple(bits, coding[ch][sb], code);
          for (int i = 0; i < 3; ++i) steps[i] = 2 * code[i] - lv + 1;
        }
        for (int i = 0; i < 3; ++i) {
          out.s[ch][3 * gr + i][sb] = steps[i] * step[ch][sb][part];
          if (coded == 1 && nch == 2) out.s[1][3 * gr + i][sb] = steps[i] * step[1][sb][part];
        }
      }
    }
    for (int sb = sblimit; sb < kSubbands; ++sb)
      for (int ch = 0; ch < nch; ++ch)
        for (int i = 0; i < 3; ++i) out.s[ch][3 * gr + i][sb] = 0.0;
  }
  if (bits.Overrun()) {
    for (int ch = 0; ch < nch; ++ch)
      for (int s = 0; s < 36; ++s)
        for (int sb = 0; sb < kSubbands; ++sb) out.s[ch][s][sb] = 0.0;
    return false;
  }
  return true;
}
