#include "core/database/collationkey.h"

#include <cstdint>

#include "toolsapi/text.h"

namespace {

// Base letters of U+00E0..U+00FF and U+0100..U+017F after lower-casing; digits
// stand for expansions: 1 "ij", 2 "oe", 3 "ae", 4 "th", 5 "ss"; '-' marks a
// character that is not a letter.
constexpr std::string_view kLatin1Base = "aaaaaa3ceeeeiiiidnooooo-ouuuuy4y";
constexpr std::string_view kLatinExtABase =
    "aaaaaaccccccccdd" "ddeeeeeeeeeegggg" "gggghhhhiiiiiiii" "ii11jjkkklllllll"
    "lllnnnnnnnnnoooo" "oo22rrrrrrssssss" "ssttttttuuuuuuuu" "uuuuwwyyyzzzzzzs";

constexpr std::string_view kPunctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

// Primary bytes: 0x01 controls, 0x02 blank, 0x03.. punctuation, then digits and
// letters as themselves; other characters as their folded UTF-8 bytes (>= 0xC2).
void AppendAsciiPrimary(std::string& out, unsigned char c) {
  if (c >= 'A' && c <= 'Z') {
    out.push_back(static_cast<char>(c + 32));
  } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    out.push_back(static_cast<char>(c));
  } else if (c == ' ') {
    out.push_back('\x02');
  } else if (c < 0x20 || c == 0x7F) {
    out.push_back('\x01');
  } else {
    out.push_back(static_cast<char>(0x03 + kPunctuation.find(static_cast<char>(c))));
  }
}

void AppendExpansion(std::string& out, char code) {
  switch (code) {
    case '1': out += "ij"; break;
    case '2': out += "oe"; break;
    case '3': out += "ae"; break;
    case '4': out += "th"; break;
    case '5': out += "ss"; break;
    default: out.push_back(code); break;
  }
}

}  // namespace

std::string MakeCollationKey(std::string_view utf8) {
  std::string primary;
  primary.reserve(utf8.size());
  if (IsAscii(utf8)) {
    for (const char c : utf8) AppendAsciiPrimary(primary, static_cast<unsigned char>(c));
    return primary;
  }
  std::string accents;
  bool anyAccent = false;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = NextUtf8Char(utf8, pos);
    std::uint8_t weight = 0;
    if (c < 0x80) {
      AppendAsciiPrimary(primary, static_cast<unsigned char>(c));
    } else {
      c = LowerChar(c);
      char base = 0;
      if (c == 0xDF) {
        base = '5';
        weight = 161;
      } else if (c >= 0xE0 && c <= 0xFF) {
        base = kLatin1Base[c - 0xE0];
        weight = static_cast<std::uint8_t>(c - 0xE0 + 129);
      } else if (c >= 0x100 && c <= 0x17F) {
        base = kLatinExtABase[c - 0x100];
        weight = static_cast<std::uint8_t>(c - 0xFF);
      }
      if (base != 0 && base != '-') {
        AppendExpansion(primary, base);
        anyAccent = true;
      } else {
        weight = 0;
        AppendUtf8(primary, c);
      }
    }
    accents.push_back(static_cast<char>(weight));
  }
  if (anyAccent) {
    // Trailing zero weights would only lengthen the key without ordering anything.
    while (!accents.empty() && accents.back() == 0) accents.pop_back();
    primary.push_back('\0');
    primary += accents;
  }
  return primary;
}

int CompareCollated(std::string_view a, std::string_view b) {
  const int r = MakeCollationKey(a).compare(MakeCollationKey(b));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
