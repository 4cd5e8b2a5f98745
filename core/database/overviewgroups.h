#pragma once
// Year and length groups of the overview lists, with the rank that orders them.

#include <cstdint>
#include <string>
#include <string_view>

// The Year text as a number (0 when it is not one); 1..20 become 2001..2020,
// 21..98 become 1921..1998.
int YearNumber(std::string_view year);
// The caption of the year group of a year number.
std::string YearGroup(int year);
// The caption of the length group of a length in seconds.
std::string LengthGroup(std::int64_t seconds);
// The rank of a caption in its table; 255 for a caption that is not there.
std::uint8_t YearGroupRank(std::string_view caption);
std::uint8_t LengthGroupRank(std::string_view caption);

// A decimal integer text with an optional sign (leading and trailing blanks
// allowed); false when the text is not one or does not fit 32 bits.
bool ParseInt(std::string_view text, std::int64_t& value);
