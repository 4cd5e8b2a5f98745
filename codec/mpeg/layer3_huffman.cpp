// Layer III Huffman decoding of the big-values pairs (with linbits and signs) and
// the count-1 quadruples (ISO/IEC 11172-3 2.4.2.7 and 2.4.3.4, Annex B 3-B.7).
// Lookup tables are built once from the code words: a first level indexed by up
// to 8 bits, further levels for longer codes.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "codec/mpeg/layer3.h"

namespace {

#include "codec/mpeg/layer3_huffman_codes.inc"

constexpr int kRootBits = 8;
constexpr int kSubBits = 6;
constexpr std::uint32_t kSubFlag = 0x80000000u;

// Leaf: (total code length << 16) | value. Link: kSubFlag | (bits << 24) | offset.
struct TLookup {
  std::vector<std::uint32_t> entries;
  int rootBits = 0;
};

struct TCode {
  std::uint32_t code;
  int len;
  int value;
};

int BuildLevel(TLookup& t, const std::vector<TCode>& codes, int consumed, int bits) {
  const int offset = static_cast<int>(t.entries.size());
  t.entries.resize(t.entries.size() + (std::size_t{1} << bits), 0);
  std::vector<std::vector<TCode>> groups(std::size_t{1} << bits);
  for (const TCode& c : codes) {
    const int rest = c.len - consumed;
    if (rest <= bits) {
      const std::uint32_t prefix = (c.code & ((1u << rest) - 1u)) << (bits - rest);
      for (std::uint32_t i = 0; i < (1u << (bits - rest)); ++i)
        t.entries[offset + prefix + i] = (static_cast<std::uint32_t>(c.len) << 16) |
                                         static_cast<std::uint32_t>(c.value);
    } else {
      groups[(c.code >> (rest - bits)) & ((1u << bits) - 1u)].push_back(c);
    }
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].empty()) continue;
    int maxRest = 0;
    for (const TCode& c : groups[g]) maxRest = std::max(maxRest, c.len - consumed - bits);
    const int subBits = std::min(maxRest, kSubBits);
    const int sub = BuildLevel(t, groups[g], consumed + bits, subBits);
    t.entries[offset + g] = kSubFlag | (static_cast<std::uint32_t>(subBits) << 24) |
                            static_cast<std::uint32_t>(sub);
  }
  return offset;
}

TLookup Build(const std::uint16_t* code, const std::uint8_t* len, int width, int count) {
  std::vector<TCode> codes;
  int maxLen = 0;
  for (int i = 0; i < count; ++i) {
    // Pair tables store x in the high nibble and y in the low nibble.
    const int value = width > 0 ? ((i / width) << 4) | (i % width) : i;
    codes.push_back({code[i], len[i], value});
    maxLen = std::max(maxLen, static_cast<int>(len[i]));
  }
  TLookup t;
  t.rootBits = std::min(maxLen, kRootBits);
  BuildLevel(t, codes, 0, t.rootBits);
  return t;
}

struct TTables {
  TLookup pair[16];  // by table 0..15 (16..31 share 16 and 24)
  TLookup pair24;
  TLookup quadA;
};

const TTables& Tables() {
  static const TTables tables = [] {
    TTables t;
    t.pair[1] = Build(kCode1, kLen1, 2, 4);
    t.pair[2] = Build(kCode2, kLen2, 3, 9);
    t.pair[3] = Build(kCode3, kLen3, 3, 9);
    t.pair[5] = Build(kCode5, kLen5, 4, 16);
    t.pair[6] = Build(kCode6, kLen6, 4, 16);
    t.pair[7] = Build(kCode7, kLen7, 6, 36);
    t.pair[8] = Build(kCode8, kLen8, 6, 36);
    t.pair[9] = Build(kCode9, kLen9, 6, 36);
    t.pair[10] = Build(kCode10, kLen10, 8, 64);
    t.pair[11] = Build(kCode11, kLen11, 8, 64);
    t.pair[12] = Build(kCode12, kLen12, 8, 64);
    t.pair[13] = Build(kCode13, kLen13, 16, 256);
    t.pair[15] = Build(kCode15, kLen15, 16, 256);
    t.pair[14] = Build(kCode16, kLen16, 16, 256);  // slot 14 holds table 16's codes
    t.pair24 = Build(kCode24, kLen24, 16, 256);
    t.quadA = Build(kCodeA, kLenA, 0, 16);
    return t;
  }();
  return tables;
}

// Linbits of tables 16..31 (Table 3-B.7).
constexpr int kLinbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};

// Returns (code length << 16) | value for the code at the top of `word`.
inline std::uint32_t LookupWord(const TLookup& t, std::uint32_t word) {
  const std::uint32_t* e = t.entries.data();
  int used = 0;
  int nbits = t.rootBits;
  std::uint32_t v = e[word >> (32 - nbits)];
  while (v & kSubFlag) {
    used += nbits;
    nbits = static_cast<int>((v >> 24) & 31u);
    v = e[(v & 0xFFFFFFu) + ((word << used) >> (32 - nbits))];
  }
  return v;
}

inline int Signed(TMainDataReader& bits, int magnitude) {
  if (magnitude == 0) return 0;
  return bits.Read(1) ? -magnitude : magnitude;
}

}  // namespace

int DecodeHuffman(TMainDataReader& bits, const TGranuleInfo& gi, std::size_t partEnd,
                  int rateIndex, int is[kGranuleLines]) {
  const TTables& tables = Tables();
  const std::uint16_t* sfbLong = kSfbLong[rateIndex];
  const std::uint8_t* sfbShort = kSfbShort[rateIndex];

  int region1, region2;
  if (gi.windowSwitching && gi.blockType == 2 && !gi.mixed) {
    region1 = sfbShort[(gi.region0Count + 1) / 3] * 3;
    region2 = kGranuleLines;
  } else if (gi.windowSwitching) {
    region1 = sfbLong[gi.region0Count + 1];
    region2 = kGranuleLines;
  } else {
    region1 = sfbLong[std::min(gi.region0Count + 1, 22)];
    region2 = sfbLong[std::min(gi.region0Count + gi.region1Count + 2, 22)];
  }
  const int bigEnd = gi.bigValues * 2;
  const int ends[3] = {std::min(region1, bigEnd), std::min(std::max(region1, region2), bigEnd),
                       bigEnd};

  int i = 0;
  for (int r = 0; r < 3; ++r) {
    const int tableNo = gi.tableSelect[r];
    const int end = ends[r];
    if (i >= end) continue;
    if (tableNo == 0 || tableNo == 4 || tableNo == 14) {
      // Table 0 codes zeros without bits; 4 and 14 do not exist.
      for (; i < end; ++i) is[i] = 0;
      continue;
    }
    const TLookup& t = tableNo < 16 ? tables.pair[tableNo]
                       : tableNo < 24 ? tables.pair[14] : tables.pair24;
    const int linbits = kLinbits[tableNo];
    for (; i < end; i += 2) {
      if (bits.Position() > partEnd) {  // damaged: more codes than the part holds
        for (; i < kGranuleLines; ++i) is[i] = 0;
        return kGranuleLines;
      }
      std::uint32_t word = bits.Peek32();
      const std::uint32_t code = LookupWord(t, word);
      const int len = static_cast<int>(code >> 16);
      int x = static_cast<int>((code >> 4) & 15u), y = static_cast<int>(code & 15u);
      if (!linbits) {
        // The sign bits follow the code inside the same 32-bit word (codes <= 19 bits).
        word <<= len;
        int used = len;
        if (x) {
          if (word & 0x80000000u) x = -x;
          word <<= 1;
          ++used;
        }
        if (y) {
          if (word & 0x80000000u) y = -y;
          ++used;
        }
        bits.Skip(static_cast<std::size_t>(used));
      } else {
        bits.Skip(static_cast<std::size_t>(len));
        if (x == 15) x += static_cast<int>(bits.Read(linbits));
        x = Signed(bits, x);
        if (y == 15) y += static_cast<int>(bits.Read(linbits));
        y = Signed(bits, y);
      }
      is[i] = x;
      is[i + 1] = y;
    }
  }

  // Count-1 region: quadruples until the part ends. A quadruple that runs past the
  // end is dropped.
  const TLookup& quad = tables.quadA;
  while (i + 4 <= kGranuleLines && bits.Position() < partEnd) {
    // Code (at most 6 bits) and up to 4 sign bits lie inside one 32-bit word.
    std::uint32_t word = bits.Peek32();
    int v, used;
    if (gi.count1Table == 0) {
      const std::uint32_t code = LookupWord(quad, word);
      v = static_cast<int>(code & 0xFFFFu);
      used = static_cast<int>(code >> 16);
    } else {
      v = static_cast<int>(word >> 28) ^ 15;  // table B: 4 bits, inverted
      used = 4;
    }
    word <<= used;
    int q[4];
    for (int n = 0; n < 4; ++n) {
      q[n] = (v >> (3 - n)) & 1;
      if (q[n]) {
        if (word & 0x80000000u) q[n] = -1;
        word <<= 1;
        ++used;
      }
    }
    bits.Skip(static_cast<std::size_t>(used));
    if (bits.Position() > partEnd) break;
    for (int n = 0; n < 4; ++n) is[i + n] = q[n];
    i += 4;
  }
  const int nonzero = i;
  for (; i < kGranuleLines; ++i) is[i] = 0;
  return nonzero;
}
