/*
 * Converts and compares text held as UTF-8, and reads older 8-bit and UTF-16 data into it. Every
 * decoder goes through SequenceLength and NextUtf8Char, which accept any byte string: a byte that
 * does not start a well-formed sequence is consumed alone and looked up in the cp1252 table.
 * Because of that, the length, cutting, case and search functions never fail on stray bytes.
 * DecodeStored8Bit keeps text that is ASCII or valid UTF-8 and otherwise converts it from the
 * process-wide legacy code page, which SetLegacyCodePage sets. Case-insensitive comparison and
 * search fold each code point on its own through LowerChar.
 */
#include "toolsapi/text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "toolsapi/codepage_tables.h"

namespace {

// A user setting read once at start-up; atomic because worker threads decode tags.
std::atomic<TLegacyCodePage> gLegacyCodePage{TLegacyCodePage::cp1252};

// Each table gives the code point for the bytes 0x80 to 0xFF, indexed by byte - 0x80; cp1252, and
// any value not listed in the switch, uses kCp1252High.
const std::array<char16_t, 128>& HighTable(TLegacyCodePage codePage) {
  switch (codePage) {
    case TLegacyCodePage::cp1250: return codepage_tables::kCp1250High;
    case TLegacyCodePage::cp1251: return codepage_tables::kCp1251High;
    case TLegacyCodePage::iso8859_1: return codepage_tables::kIso8859_1High;
    case TLegacyCodePage::cp1252: break;
  }
  return codepage_tables::kCp1252High;
}

// Continuation bytes have the bit pattern 10xxxxxx.
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at p (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the bytes there are not one.
std::size_t SequenceLength(const unsigned char* p, std::size_t left) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  // C0 and C1 could only start overlong two-byte forms, so two-byte lead bytes begin at C2.
  if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && IsContinuation(p[1]) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3) return 0;
    // After E0 the second byte must be at least A0, which rules out overlong forms; after ED it
    // must be at most 9F, which rules out surrogates. So E0 80 80 and ED A0 80 both give 0.
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi && IsContinuation(p[2]) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4) return 0;
    // F0 needs a second byte of at least 90 and F4 one of at most 8F, so F4 90 80 80, which is
    // above U+10FFFF, gives 0; the lead bytes F5 to FF and bare continuation bytes reach the final
    // return 0.
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi && IsContinuation(p[2]) && IsContinuation(p[3]) ? 4 : 0;
  }
  return 0;
}

// Unsigned bytes make the comparisons against 0x80 and above independent of whether char is
// signed.
const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Builds one 16-bit unit from bytes i and i + 1; the caller makes sure both exist.
char32_t ReadUnit(std::span<const std::uint8_t> bytes, std::size_t i, TUtf16Order order) {
  const auto hi = order == TUtf16Order::BigEndian ? bytes[i] : bytes[i + 1];
  const auto lo = order == TUtf16Order::BigEndian ? bytes[i + 1] : bytes[i];
  return static_cast<char32_t>((static_cast<unsigned>(hi) << 8) | lo);
}

void PushUnit(std::vector<std::uint8_t>& out, char16_t unit, TUtf16Order order) {
  const auto hi = static_cast<std::uint8_t>(unit >> 8);
  const auto lo = static_cast<std::uint8_t>(unit & 0xFF);
  if (order == TUtf16Order::BigEndian) {
    out.push_back(hi);
    out.push_back(lo);
  } else {
    out.push_back(lo);
    out.push_back(hi);
  }
}

// Only the bytes 0x00 to 0x20 count; bytes of multi-byte UTF-8 characters are 0x80 or more and are
// never trimmed.
bool IsSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Case-folded code points with the byte offset where each begins in the source.
struct TFolded {
  std::u32string chars;
  std::vector<std::size_t> offsets;
};

// offsets gets one entry per code point plus a final entry equal to utf8.size(), so it always has
// one more entry than chars.
TFolded Fold(std::string_view utf8) {
  TFolded f;
  f.chars.reserve(utf8.size());
  f.offsets.reserve(utf8.size() + 1);
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    f.offsets.push_back(pos);
    f.chars.push_back(LowerChar(NextUtf8Char(utf8, pos)));
  }
  f.offsets.push_back(utf8.size());
  return f;
}

}  // namespace

TLegacyCodePage LegacyCodePage() { return gLegacyCodePage.load(std::memory_order_relaxed); }

void SetLegacyCodePage(TLegacyCodePage codePage) {
  gLegacyCodePage.store(codePage, std::memory_order_relaxed);
}

// Empty input is valid; the first byte that does not begin a well-formed sequence makes the whole
// string invalid.
bool IsValidUtf8(std::string_view bytes) {
  const unsigned char* p = Bytes(bytes);
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t n = SequenceLength(p + i, bytes.size() - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool IsAscii(std::string_view bytes) {
  // Eight bytes at a time: CompStr and the decoding rule call this on every text.
  std::size_t i = 0;
  std::uint64_t high = 0;
  // OR-ing whole words is enough because the mask tests the high bit of every byte, so byte order
  // does not matter; memcpy reads the words without any alignment requirement.
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    high |= word;
  }
  for (; i < bytes.size(); ++i) high |= static_cast<unsigned char>(bytes[i]);
  return (high & 0x8080808080808080ull) == 0;
}

// pos must be below utf8.size(). It always advances by at least one byte, which keeps every loop
// built on this from stalling.
char32_t NextUtf8Char(std::string_view utf8, std::size_t& pos) {
  const unsigned char* p = Bytes(utf8) + pos;
  const std::size_t n = SequenceLength(p, utf8.size() - pos);
  pos += n == 0 ? 1 : n;
  switch (n) {
    case 1: return p[0];
    case 2: return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3: return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    case 4:
      return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
             (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    // This is reached only when n == 0, whose lead byte is 0x80 or above, so the index runs from 0
    // to 127. The cp1252 table is used whatever legacy code page is set.
    default: return codepage_tables::kCp1252High[p[0] - 0x80];
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  // Surrogates and values above U+10FFFF become U+FFFD, so the output is always well-formed. For
  // example, U+00E9 gives C3 A9, because 0xE9 >> 6 = 3 and 0xE9 & 0x3F = 0x29.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The check covers the whole string: one stray byte in otherwise valid UTF-8 sends every byte
// through the legacy table, multi-byte characters included.
std::string DecodeStored8Bit(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return CodePageToUtf8(bytes, LegacyCodePage());
}

std::string CodePageToUtf8(std::string_view bytes, TLegacyCodePage codePage) {
  const auto& table = HighTable(codePage);
  std::string out;
  // The tables hold 16-bit values, so each high byte yields at most three UTF-8 bytes; twice the
  // input size is only a starting capacity.
  out.reserve(bytes.size() * 2);
  for (const unsigned char b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      AppendUtf8(out, table[b - 0x80]);
    }
  }
  return out;
}

std::string Utf8ToCodePage(std::string_view utf8, TLegacyCodePage codePage, char replacement) {
  const auto& table = HighTable(codePage);
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // Code points below 0x80 pass through. Any other code point is searched linearly among the 128
    // table entries, and a match at index k gives the byte 0x80 + k; when the code page lacks the
    // character, replacement is written.
    const char32_t c = NextUtf8Char(utf8, pos);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    const auto it = std::find(table.begin(), table.end(), c);
    out.push_back(it == table.end() ? replacement
                                    : static_cast<char>(0x80 + (it - table.begin())));
  }
  return out;
}

// A stray byte is judged by its cp1252 code point, which may be above 0xFF.
bool IsLatin1Representable(std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    if (NextUtf8Char(utf8, pos) > 0xFF) return false;
  }
  return true;
}

std::string Utf16ToUtf8(std::span<const std::uint8_t> bytes, TUtf16Order order) {
  std::string out;
  out.reserve(bytes.size());
  // An odd trailing byte is dropped.
  const std::size_t end = bytes.size() & ~std::size_t{1};
  for (std::size_t i = 0; i < end; i += 2) {
    const char32_t unit = ReadUnit(bytes, i, order);
    // A zero unit ends the text, as in a terminated string.
    if (unit == 0) break;
    // A high surrogate combines only with a following low surrogate: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = U+1F600. The test i + 2 < end makes sure the low unit is complete.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 2 < end) {
      const char32_t low = ReadUnit(bytes, i + 2, order);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, unit);  // a lone surrogate becomes U+FFFD there
  }
  return out;
}

std::string Utf16WithBomToUtf8(std::span<const std::uint8_t> bytes, TUtf16Order fallback) {
  // A byte order mark FF FE or FE FF selects the byte order and is skipped; without one, fallback
  // decides.
  if (bytes.size() >= 2) {
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
      return Utf16ToUtf8(bytes.subspan(2), TUtf16Order::LittleEndian);
    }
    if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
      return Utf16ToUtf8(bytes.subspan(2), TUtf16Order::BigEndian);
    }
  }
  return Utf16ToUtf8(bytes, fallback);
}

std::vector<std::uint8_t> Utf8ToUtf16(std::string_view utf8, TUtf16Order order, bool withBom) {
  std::vector<std::uint8_t> out;
  out.reserve(utf8.size() * 2 + 2);
  // The mark U+FEFF is written in the chosen order, which is FF FE for little endian.
  if (withBom) PushUnit(out, 0xFEFF, order);
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = NextUtf8Char(utf8, pos);
    // Code points from U+10000 up are split into two units. U+1F600 gives v = 0xF600, a high unit
    // D800 + 0x3D = D83D and a low unit DC00 + 0x200 = DE00.
    if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      PushUnit(out, static_cast<char16_t>(0xD800 + (v >> 10)), order);
      PushUnit(out, static_cast<char16_t>(0xDC00 + (v & 0x3FF)), order);
    } else {
      PushUnit(out, static_cast<char16_t>(c), order);
    }
  }
  return out;
}

std::u32string Utf8ToUtf32(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) out.push_back(NextUtf8Char(utf8, pos));
  return out;
}

std::string Utf32ToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) AppendUtf8(out, c);
  return out;
}

// Counts code points, and each stray byte counts as one.
std::size_t Utf8Length(std::string_view utf8) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    NextUtf8Char(utf8, pos);
    ++count;
  }
  return count;
}

// Keeps whole characters only: "aé" (61 C3 A9) cut to 2 bytes gives "a" rather than a broken
// sequence.
std::string CutUtf8Bytes(std::string_view utf8, std::size_t maxBytes) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t next = pos;
    NextUtf8Char(utf8, next);
    if (next > maxBytes) break;
    pos = next;
  }
  return std::string(utf8.substr(0, pos));
}

std::string LeftChars(std::string_view utf8, std::size_t count) {
  std::size_t pos = 0;
  // Takes at most count code points, and fewer when the text ends first.
  for (std::size_t n = 0; n < count && pos < utf8.size(); ++n) NextUtf8Char(utf8, pos);
  return std::string(utf8.substr(0, pos));
}

std::string TrimLeft(std::string_view text) {
  const auto it = std::find_if_not(text.begin(), text.end(), IsSpaceOrControl);
  return std::string(it, text.end());
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsSpaceOrControl(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

// Input made only of spaces and control bytes gives an empty string.
std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpaceOrControl(text[begin])) ++begin;
  while (end > begin && IsSpaceOrControl(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// ASCII bytes are mapped directly without decoding, and other code points go through LowerChar. A
// stray byte comes out as the UTF-8 form of its cp1252 character, so the byte length can change.
std::string LowerCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++pos;
    } else {
      AppendUtf8(out, LowerChar(NextUtf8Char(utf8, pos)));
    }
  }
  return out;
}

std::string UpperCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b));
      ++pos;
    } else {
      AppendUtf8(out, UpperChar(NextUtf8Char(utf8, pos)));
    }
  }
  return out;
}

// Compares folded code points one at a time and requires both strings to be used up, so a string
// that is only a prefix of the other does not match.
bool SameTextI(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (LowerChar(NextUtf8Char(a, i)) != LowerChar(NextUtf8Char(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

// An empty prefix matches, and a text that ends before the prefix does not.
bool StartsTextI(std::string_view text, std::string_view prefix) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (j < prefix.size()) {
    if (i >= text.size()) return false;
    if (LowerChar(NextUtf8Char(text, i)) != LowerChar(NextUtf8Char(prefix, j))) return false;
  }
  return true;
}

// Searches the folded code points and maps the hit back to a byte offset in the original text. In
// "Aé b", where é takes two bytes, the part "B" is found at code point 3 and returned as byte 4.
// An empty part is found at 0.
std::size_t FindTextI(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  const TFolded t = Fold(text);
  const std::u32string p = Fold(part).chars;
  const auto it = std::search(t.chars.begin(), t.chars.end(), p.begin(), p.end());
  if (it == t.chars.end()) return std::string_view::npos;
  return t.offsets[static_cast<std::size_t>(it - t.chars.begin())];
}

bool ContainsTextI(std::string_view text, std::string_view part) {
  return FindTextI(text, part) != std::string_view::npos;
}

// Replaces non-overlapping matches from left to right: replacing "aa" with "b" in "aaa" gives
// "ba". An empty from returns the text unchanged, which also keeps find from matching at the same
// place forever.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}
