#pragma once
// Sort keys for case-insensitive, accent-aware text comparison: comparing two
// keys byte by byte (memcmp, shorter first on a common prefix) orders the texts
// as a German reader expects. Upper and lower case are equal; accented Latin
// letters sort with their base letter ("Ärzte" beside "Arzte", "ß" as "ss") and
// only an otherwise equal text decides by its accents; blanks and punctuation
// come before digits, digits before letters.
//
// A key is the primary level (folded, accents removed, never a zero byte),
// followed, only when the text carries accents, by a zero byte and one accent
// weight per character. Building a key once per text keeps sorting 100 000
// songs at the cost of byte comparisons.

#include <string>
#include <string_view>

std::string MakeCollationKey(std::string_view utf8);

// <0, 0, >0 like CompareText in the locale: by the keys of both texts.
int CompareCollated(std::string_view a, std::string_view b);

// Byte-wise comparison of two keys, <0, 0, >0.
inline int CompareKeys(std::string_view a, std::string_view b) { return a.compare(b); }
