#include "toolsapi/compstr.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "toolsapi/text.h"

namespace {

constexpr std::size_t kWordBits = 64;
// Texts up to this many code points are decoded into stack buffers.
constexpr std::size_t kStackChars = 256;
// Open-addressing table for the non-ASCII characters of a pattern of at most
// 64 code points: twice as many slots keeps it at most half full.
constexpr std::size_t kHashSlots = 128;

// Match bitmasks of a pattern of at most 64 characters: bit i of Eq(c) is set
// when pattern[i] == c. Only the entries the two texts use are cleared, and the
// non-ASCII characters sit in a small open-addressing table whose occupied slots
// are marked in a bitmap, so that setting up costs no table-wide clearing.
class TPatternMasks {
 public:
  template <typename TChar>
  TPatternMasks(std::span<const TChar> pattern, std::span<const TChar> text) {
    for (const TChar ch : text) {
      if (static_cast<char32_t>(ch) < 128) ascii_[static_cast<char32_t>(ch)] = 0;
    }
    for (const TChar ch : pattern) {
      if (static_cast<char32_t>(ch) < 128) ascii_[static_cast<char32_t>(ch)] = 0;
    }
    std::uint64_t bit = 1;
    for (const TChar ch : pattern) {
      const auto c = static_cast<char32_t>(ch);
      if (c < 128) {
        ascii_[c] |= bit;
      } else {
        std::size_t slot = Hash(c);
        while (Occupied(slot) && keys_[slot] != c) slot = (slot + 1) % kHashSlots;
        if (!Occupied(slot)) {
          occupied_[slot / 64] |= std::uint64_t{1} << (slot % 64);
          keys_[slot] = c;
          masks_[slot] = 0;
        }
        masks_[slot] |= bit;
      }
      bit <<= 1;
    }
  }

  std::uint64_t Eq(char32_t c) const {
    if (c < 128) return ascii_[c];
    for (std::size_t slot = Hash(c); Occupied(slot); slot = (slot + 1) % kHashSlots) {
      if (keys_[slot] == c) return masks_[slot];
    }
    return 0;
  }

 private:
  static std::size_t Hash(char32_t c) {
    return static_cast<std::uint32_t>(c * 2654435761u) >> 25;  // 7 bits: kHashSlots
  }
  bool Occupied(std::size_t slot) const {
    return (occupied_[slot / 64] >> (slot % 64)) & 1;
  }

  std::uint64_t ascii_[128];
  std::uint64_t occupied_[kHashSlots / 64] = {};
  char32_t keys_[kHashSlots];
  std::uint64_t masks_[kHashSlots];
};

// Myers' bit-vector algorithm in Hyyrö's formulation for |pattern| <= 64.
template <typename TChar>
std::size_t DistanceOneWord(std::span<const TChar> pattern, std::span<const TChar> text) {
  const TPatternMasks masks(pattern, text);
  const std::size_t m = pattern.size();
  const std::uint64_t last = std::uint64_t{1} << (m - 1);
  std::uint64_t pv = m == kWordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
  std::uint64_t mv = 0;
  std::size_t score = m;
  for (const TChar ch : text) {
    const std::uint64_t eq = masks.Eq(static_cast<char32_t>(ch));
    const std::uint64_t xv = eq | mv;
    const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
    std::uint64_t ph = mv | ~(xh | pv);
    std::uint64_t mh = pv & xh;
    if (ph & last) {
      ++score;
    } else if (mh & last) {
      --score;
    }
    ph = (ph << 1) | 1;
    mh <<= 1;
    pv = mh | ~(xv | ph);
    mv = ph & xv;
  }
  return score;
}

// The same in blocks of 64 pattern rows, carrying the horizontal delta from
// block to block (Hyyrö 2003). For long texts only; allocates its tables.
template <typename TChar>
std::size_t DistanceBlocks(std::span<const TChar> pattern, std::span<const TChar> text) {
  const std::size_t m = pattern.size();
  const std::size_t blocks = (m + kWordBits - 1) / kWordBits;

  // Distinct pattern characters, sorted; Eq of character k, block b at k * blocks + b.
  std::vector<char32_t> alphabet(pattern.begin(), pattern.end());
  std::sort(alphabet.begin(), alphabet.end());
  alphabet.erase(std::unique(alphabet.begin(), alphabet.end()), alphabet.end());
  std::vector<std::uint64_t> peq(alphabet.size() * blocks, 0);
  for (std::size_t i = 0; i < m; ++i) {
    const auto k = static_cast<std::size_t>(
        std::lower_bound(alphabet.begin(), alphabet.end(), static_cast<char32_t>(pattern[i])) -
        alphabet.begin());
    peq[k * blocks + i / kWordBits] |= std::uint64_t{1} << (i % kWordBits);
  }

  std::vector<std::uint64_t> pv(blocks, ~std::uint64_t{0});
  std::vector<std::uint64_t> mv(blocks, 0);
  const std::uint64_t lastBit = std::uint64_t{1} << ((m - 1) % kWordBits);
  constexpr std::uint64_t kHigh = std::uint64_t{1} << (kWordBits - 1);
  std::size_t score = m;

  for (const TChar ch : text) {
    const auto c = static_cast<char32_t>(ch);
    const auto it = std::lower_bound(alphabet.begin(), alphabet.end(), c);
    const std::uint64_t* eqs =
        it != alphabet.end() && *it == c
            ? &peq[static_cast<std::size_t>(it - alphabet.begin()) * blocks]
            : nullptr;
    int hin = 1;  // row 0 rises by one per text character
    for (std::size_t b = 0; b < blocks; ++b) {
      std::uint64_t eq = eqs ? eqs[b] : 0;
      const std::uint64_t p = pv[b];
      const std::uint64_t mm = mv[b];
      const std::uint64_t xv = eq | mm;
      if (hin < 0) eq |= 1;
      const std::uint64_t xh = (((eq & p) + p) ^ p) | eq;
      std::uint64_t ph = mm | ~(xh | p);
      std::uint64_t mh = p & xh;
      const std::uint64_t out = b + 1 == blocks ? lastBit : kHigh;
      const int hout = (ph & out) ? 1 : (mh & out) ? -1 : 0;
      ph <<= 1;
      mh <<= 1;
      if (hin < 0) {
        mh |= 1;
      } else if (hin > 0) {
        ph |= 1;
      }
      pv[b] = mh | ~(xv | ph);
      mv[b] = ph & xv;
      hin = hout;
    }
    score = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(score) + hin);
  }
  return score;
}

template <typename TChar>
std::size_t Distance(std::span<const TChar> a, std::span<const TChar> b) {
  // A common prefix and suffix never change the distance.
  while (!a.empty() && !b.empty() && a.front() == b.front()) {
    a = a.subspan(1);
    b = b.subspan(1);
  }
  while (!a.empty() && !b.empty() && a.back() == b.back()) {
    a = a.first(a.size() - 1);
    b = b.first(b.size() - 1);
  }
  if (a.size() > b.size()) std::swap(a, b);  // the shorter one is the pattern
  if (a.empty()) return b.size();
  if (a.size() <= kWordBits) return DistanceOneWord(a, b);
  return DistanceBlocks(a, b);
}

// Code points of a text, on the stack when it is short.
class TCodePoints {
 public:
  explicit TCodePoints(std::string_view utf8) {
    char32_t* out = stack_.data();
    if (utf8.size() > kStackChars) {
      heap_.resize(utf8.size());
      out = heap_.data();
    }
    std::size_t pos = 0;
    std::size_t n = 0;
    while (pos < utf8.size()) {
      const auto b = static_cast<unsigned char>(utf8[pos]);
      if (b < 0x80) {  // most characters of tag texts; no call for them
        out[n++] = b;
        ++pos;
      } else {
        out[n++] = NextUtf8Char(utf8, pos);
      }
    }
    data_ = out;
    size_ = n;
  }
  TCodePoints(const TCodePoints&) = delete;
  TCodePoints& operator=(const TCodePoints&) = delete;

  std::span<const char32_t> Chars() const { return {data_, size_}; }

 private:
  std::array<char32_t, kStackChars> stack_;
  std::vector<char32_t> heap_;
  const char32_t* data_ = nullptr;
  std::size_t size_ = 0;
};

double Percent(std::size_t distance, std::size_t longest) {
  return 100.0 * (1.0 - static_cast<double>(distance) / static_cast<double>(longest));
}

}  // namespace

double CompStr(std::string_view a, std::string_view b) {
  if (a == b) return 100.0;
  if (IsAscii(a) && IsAscii(b)) {
    const std::span<const unsigned char> sa(reinterpret_cast<const unsigned char*>(a.data()),
                                            a.size());
    const std::span<const unsigned char> sb(reinterpret_cast<const unsigned char*>(b.data()),
                                            b.size());
    return Percent(Distance(sa, sb), std::max(a.size(), b.size()));
  }
  const TCodePoints ca(a);
  const TCodePoints cb(b);
  return Percent(Distance(ca.Chars(), cb.Chars()), std::max(ca.Chars().size(), cb.Chars().size()));
}
