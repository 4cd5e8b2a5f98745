/*
 * Checks CompStr against a plain Levenshtein oracle on random pairs, then pins fixed values and
 * the thresholds the tag corrections rely on. The score is the edit distance scaled to the longer
 * text in code points: 100 when the texts are equal and 0 when no character survives. TextMaker
 * draws all its randomness from one seeded engine, so a failing pair comes back on the next run,
 * and the assertion message prints both texts.
 */
#include "toolsapi/compstr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "toolsapi/text.h"

namespace {

// Textbook dynamic-programming Levenshtein distance over code points: the oracle.
double OracleCompStr(std::string_view a, std::string_view b) {
  const std::u32string s = Utf8ToUtf32(a);
  const std::u32string t = Utf8ToUtf32(b);
  // Two empty texts count as equal, which also keeps longest from being zero below.
  if (s.empty() && t.empty()) return 100.0;
  std::vector<std::size_t> row(t.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= s.size(); ++i) {
    // Only one row is kept: before row[j] is overwritten, up saves it as the diagonal for column j
    // + 1.
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= t.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (s[i - 1] == t[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  const double longest = static_cast<double>(std::max(s.size(), t.size()));
  // For example, "abcd" against "abed" has distance 1 over length 4, giving 100 * (1 - 1/4) = 75.
  return 100.0 * (1.0 - static_cast<double>(row[t.size()]) / longest);
}

// Random texts over a small alphabet of ASCII, umlauts, Cyrillic and an emoji,
// so that matches are frequent.
class TextMaker {
 public:
  explicit TextMaker(unsigned seed) : rng_(seed) {}

  std::string Random(std::size_t length) {
    static const std::vector<std::string> kAlphabet = {"a", "b", "c", "e", " ", "-", "A", "ä",
                                                       "ö", "ß", "к", "и", "🎵", "z"};
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s += kAlphabet[Pick(kAlphabet.size())];
    return s;
  }

  // A copy with a few insertions, deletions and substitutions.
  std::string Mutate(const std::string& text) {
    std::u32string s = Utf8ToUtf32(text);
    // Makes zero to five edits, so the copy may equal the text.
    const std::size_t edits = Pick(6);
    for (std::size_t e = 0; e < edits; ++e) {
      const char32_t c = Utf8ToUtf32(Random(1))[0];
      const std::size_t op = Pick(3);
      // Inserting when the text is empty keeps Pick from being called with zero on the deletion
      // and substitution branches.
      if (op == 0 || s.empty()) {
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(Pick(s.size() + 1)), c);
      } else if (op == 1) {
        s.erase(s.begin() + static_cast<std::ptrdiff_t>(Pick(s.size())));
      } else {
        s[Pick(s.size())] = c;
      }
    }
    return Utf32ToUtf8(s);
  }

  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

 private:
  std::mt19937 rng_;
};

}  // namespace

TEST(CompStr, MatchesTheDynamicProgrammingOracleOnRandomPairs) {
  TextMaker maker(20240611);
  // Lengths around the 64-character word boundary and beyond exercise both paths.
  const std::vector<std::size_t> lengths = {0, 1, 2, 5, 20, 35, 63, 64, 65, 100, 128, 129, 200};
  for (int round = 0; round < 1500; ++round) {
    const std::string a = maker.Random(lengths[maker.Pick(lengths.size())]);
    // Even rounds pair a text with a near copy, so high scores get tested; odd rounds pair
    // unrelated texts. The second assertion checks that the score is symmetric.
    const std::string b = round % 2 == 0 ? maker.Mutate(a)
                                         : maker.Random(lengths[maker.Pick(lengths.size())]);
    ASSERT_DOUBLE_EQ(CompStr(a, b), OracleCompStr(a, b)) << '"' << a << "\" / \"" << b << '"';
    ASSERT_DOUBLE_EQ(CompStr(b, a), CompStr(a, b));
  }
}

TEST(CompStr, LongAsciiTextsMatchTheOracle) {
  TextMaker maker(7);
  for (int round = 0; round < 60; ++round) {
    std::string a;
    for (int i = 0; i < 300; ++i) a += static_cast<char>('a' + maker.Pick(4));
    // Two passes give up to ten edits on a 300-letter text drawn from four letters, well beyond 64
    // characters.
    const std::string b = maker.Mutate(maker.Mutate(a));
    ASSERT_DOUBLE_EQ(CompStr(a, b), OracleCompStr(a, b));
  }
}

TEST(CompStr, FixedPoints) {
  EXPECT_EQ(CompStr("", ""), 100.0);
  EXPECT_EQ(CompStr("Abba - Waterloo", "Abba - Waterloo"), 100.0);
  EXPECT_EQ(CompStr("Abba", ""), 0.0);
  EXPECT_EQ(CompStr("", "Abba"), 0.0);
  EXPECT_EQ(CompStr("abc", "xyz"), 0.0);
  EXPECT_EQ(CompStr("äöü", "кин"), 0.0);
  EXPECT_EQ(CompStr("ABBA", "abba"), 0.0);  // case-sensitive
  EXPECT_DOUBLE_EQ(CompStr("abcd", "abed"), 75.0);
  // Code points, not bytes: one substituted umlaut is one edit in five.
  EXPECT_DOUBLE_EQ(CompStr("Ärzte", "Arzte"), 80.0);
  // Two code points against one means one deletion out of two, which gives 50.
  EXPECT_DOUBLE_EQ(CompStr("🎵🎵", "🎵"), 50.0);
  // Invalid bytes are Windows-1252 characters, as everywhere else.
  EXPECT_EQ(CompStr("Mot\xF6rhead", "Motörhead"), 100.0);
}

TEST(CompStr, ThresholdsOfTheTagCorrections) {
  // "various artist" against "various artists" is 1 edit in 15, which scores about 93.3.
  EXPECT_GE(CompStr("various artist", "various artists"), 85.0);
  EXPECT_GE(CompStr("various artists", "various artist"), 85.0);
  EXPECT_GE(CompStr("varios artists", "various artists"), 85.0);
  EXPECT_GE(CompStr("various artits", "various artists"), 85.0);
  // 8 missing letters out of 15 score about 46.7.
  EXPECT_LT(CompStr("various", "various artists"), 85.0);
  EXPECT_LT(CompStr("abba", "various artists"), 85.0);
  EXPECT_GE(CompStr("the rolling stones", "the rolling stones"), 95.0);
  // 1 edit in 18 scores about 94.4, which falls between the two thresholds.
  EXPECT_GE(CompStr("The Rolling Stones", "The Rolling Stone"), 94.0);
  EXPECT_LT(CompStr("The Rolling Stones", "The Rolling Stone"), 95.0);
  // 1 edit in 9 code points scores about 88.9.
  EXPECT_LT(CompStr("Die Ärzte", "Die Arzte"), 95.0);
}

TEST(CompStr, ManyDistinctNonAsciiCharactersMatchTheOracle) {
  // Up to 64 distinct Cyrillic and CJK letters fill the pattern's character table.
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    std::u32string a;
    std::u32string b;
    const char32_t base = round % 2 == 0 ? 0x0400 : 0x4E00;
    const std::size_t la = 1 + rng() % 64;
    const std::size_t lb = 1 + rng() % 90;
    for (std::size_t i = 0; i < la; ++i) a.push_back(base + rng() % 64);
    // About two positions in three copy a's letter, so the texts share much without matching.
    for (std::size_t i = 0; i < lb; ++i) b.push_back(i < la && rng() % 3 ? a[i] : base + rng() % 64);
    const std::string ua = Utf32ToUtf8(a);
    const std::string ub = Utf32ToUtf8(b);
    ASSERT_DOUBLE_EQ(CompStr(ua, ub), OracleCompStr(ua, ub));
  }
}
