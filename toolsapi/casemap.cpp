// Simple (one-to-one) Unicode case mapping after UnicodeData.txt, for the scripts
// found in music tags: Latin with its extensions, Greek, Cyrillic, Armenian and
// the full-width Latin letters. Characters outside these blocks map to themselves.

#include "toolsapi/text.h"

namespace {

bool In(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Blocks where upper and lower case alternate: the capital has the parity of `first`.
bool IsPairUpper(char32_t c, char32_t first, char32_t last) {
  return In(c, first, last) && ((c - first) % 2 == 0);
}
bool IsPairLower(char32_t c, char32_t first, char32_t last) {
  return In(c, first, last) && ((c - first) % 2 == 1);
}

struct TPairBlock {
  char32_t first;  // a capital letter
  char32_t last;   // a small letter
};

constexpr TPairBlock kPairBlocks[] = {
    {0x0100, 0x012F}, {0x0132, 0x0137}, {0x0139, 0x0148}, {0x014A, 0x0177},
    {0x0179, 0x017E}, {0x01CD, 0x01DC}, {0x01DE, 0x01EF}, {0x01F8, 0x021F},
    {0x0222, 0x0233}, {0x0460, 0x0481}, {0x048A, 0x04BF}, {0x04C1, 0x04CE},
    {0x04D0, 0x052F}, {0x1E00, 0x1E95}, {0x1EA0, 0x1EFF},
};

}  // namespace

char32_t LowerChar(char32_t c) {
  if (c < 0x80) return In(c, 'A', 'Z') ? c + 32 : c;
  if (c < 0x100) return In(c, 0xC0, 0xDE) && c != 0xD7 ? c + 32 : c;
  for (const auto& block : kPairBlocks) {
    if (IsPairUpper(c, block.first, block.last)) return c + 1;
  }
  switch (c) {
    case 0x0130: return 0x0069;  // capital I with dot above
    case 0x0178: return 0x00FF;
    case 0x01C4: case 0x01C5: return 0x01C6;
    case 0x01C7: case 0x01C8: return 0x01C9;
    case 0x01CA: case 0x01CB: return 0x01CC;
    case 0x01F1: case 0x01F2: return 0x01F3;
    case 0x01F4: return 0x01F5;
    case 0x0386: return 0x03AC;
    case 0x038C: return 0x03CC;
    case 0x04C0: return 0x04CF;
    case 0x1E9E: return 0x00DF;  // capital sharp s
    default: break;
  }
  if (In(c, 0x0388, 0x038A)) return c + 37;
  if (In(c, 0x038E, 0x038F)) return c + 63;
  if (In(c, 0x0391, 0x03AB) && c != 0x03A2) return c + 32;
  if (In(c, 0x0400, 0x040F)) return c + 80;
  if (In(c, 0x0410, 0x042F)) return c + 32;
  if (In(c, 0x0531, 0x0556)) return c + 48;
  if (In(c, 0xFF21, 0xFF3A)) return c + 32;
  return c;
}

char32_t UpperChar(char32_t c) {
  if (c < 0x80) return In(c, 'a', 'z') ? c - 32 : c;
  if (c < 0x100) {
    if (In(c, 0xE0, 0xFE) && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x0178;
    if (c == 0xB5) return 0x039C;  // micro sign
    return c;
  }
  for (const auto& block : kPairBlocks) {
    if (IsPairLower(c, block.first, block.last)) return c - 1;
  }
  switch (c) {
    case 0x0131: return 0x0049;  // dotless i
    case 0x017F: return 0x0053;  // long s
    case 0x01C5: case 0x01C6: return 0x01C4;
    case 0x01C8: case 0x01C9: return 0x01C7;
    case 0x01CB: case 0x01CC: return 0x01CA;
    case 0x01F2: case 0x01F3: return 0x01F1;
    case 0x01F5: return 0x01F4;
    case 0x03AC: return 0x0386;
    case 0x03CC: return 0x038C;
    case 0x03C2: return 0x03A3;  // final sigma
    case 0x04CF: return 0x04C0;
    default: break;
  }
  if (In(c, 0x03AD, 0x03AF)) return c - 37;
  if (In(c, 0x03CD, 0x03CE)) return c - 63;
  if (In(c, 0x03B1, 0x03CB)) return c - 32;
  if (In(c, 0x0430, 0x044F)) return c - 32;
  if (In(c, 0x0450, 0x045F)) return c - 80;
  if (In(c, 0x0561, 0x0586)) return c - 48;
  if (In(c, 0xFF41, 0xFF5A)) return c - 32;
  return c;
}
