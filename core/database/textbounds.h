#pragma once
// Cheap upper bounds of CompStr for pruning: with d the edit distance and n, m
// the code-point lengths, CompStr = 100 (1 - d / max(n, m)). d is at least the
// length difference, and at least the larger of the two multiset differences
// of the texts' characters (each edit removes at most one surplus character of
// either side). Characters are counted in 64 classes; two characters of one
// class count as equal, which only weakens the bound.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct TTextProfile {
  std::size_t length = 0;
  std::array<std::uint32_t, 64> counts{};
};

TTextProfile MakeTextProfile(std::string_view utf8);

// The highest CompStr value two texts of these lengths can reach.
double LengthSimilarityBound(std::size_t a, std::size_t b);
// The highest CompStr value the two texts can reach by their lengths and characters.
double SimilarityBound(const TTextProfile& a, const TTextProfile& b);
