/*
 * Computes the pruning bounds: a profile counts code points into 64 classes, and the bounds turn a
 * length gap or a class-count gap into the highest reachable score.
 */
#include "core/database/textbounds.h"

#include <algorithm>

#include "toolsapi/text.h"

TTextProfile MakeTextProfile(std::string_view utf8) {
  TTextProfile p;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = NextUtf8Char(utf8, pos);
    // The class is the code point's low six bits.
    ++p.counts[static_cast<std::size_t>(c) & 63];
    ++p.length;
  }
  return p;
}

double LengthSimilarityBound(std::size_t a, std::size_t b) {
  const std::size_t longer = std::max(a, b);
  if (longer == 0) return 100.0;
  const std::size_t diff = a > b ? a - b : b - a;
  // Example: lengths 8 and 10 differ by 2 out of 10, so no score above 80 is possible.
  return 100.0 * (1.0 - static_cast<double>(diff) / static_cast<double>(longer));
}

double SimilarityBound(const TTextProfile& a, const TTextProfile& b) {
  const std::size_t longer = std::max(a.length, b.length);
  if (longer == 0) return 100.0;
  std::size_t common = 0;
  for (std::size_t k = 0; k < 64; ++k) common += std::min(a.counts[k], b.counts[k]);
  // Surplus characters of each side.
  const std::size_t surplusA = a.length - std::min(a.length, common);
  const std::size_t surplusB = b.length - std::min(b.length, common);
  // Example: "abc" and "abd" share 2 counted characters and each side has 1 surplus, so the bound
  // is 100 × (1 − 1/3) ≈ 66.7.
  const std::size_t d = std::max(surplusA, surplusB);
  return 100.0 * (1.0 - static_cast<double>(d) / static_cast<double>(longer));
}
