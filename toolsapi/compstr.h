#pragma once
// CompStr: similarity of two texts in percent.
//
// Definition: with a and b taken as sequences of Unicode code points and
// d = Levenshtein distance (insertions, deletions and substitutions of one
// code point, each of cost 1),
//     CompStr(a, b) = 100 * (1 - d / max(|a|, |b|)),   and 100 when both are empty.
// The comparison is case-sensitive; callers lower-case when they need to.
// Equal texts give 100, texts without a common position give 0, and the value
// falls by 100/max(|a|,|b|) for every edit. Computed with Myers' bit-parallel
// algorithm (Hyyrö's formulation), linear in the text length for texts of up
// to 64 code points.

#include <string_view>

double CompStr(std::string_view a, std::string_view b);
