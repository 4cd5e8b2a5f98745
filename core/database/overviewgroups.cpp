/*
 * Sorts year numbers and lengths in seconds into fixed caption tables for the overview lists, and
 * maps a caption back to its table position so the groups can be ordered. A year text passes
 * through ParseInt and YearNumber before YearGroup picks a caption. ParseInt is also used by the
 * genre counting and by the packed block.
 */
#include "core/database/overviewgroups.h"

#include <array>
#include <charconv>
#include <limits>

namespace {

constexpr std::array<std::string_view, 10> kYearGroups = {
    "Unbekannt",     "Vor 1900",      "1900 bis 1949", "In den 50ern",   "In den 60ern",
    "In den 70ern",  "In den 80ern",  "In den 90ern",  "2000 bis heute", "In ferner Zukunft :)"};

constexpr std::array<std::string_view, 9> kLengthGroups = {
    "Fehlerhafte Angabe", "Unter einer Minute", "1 bis 2 Minuten",
    "2 bis 3 Minuten",    "3 bis 4 Minuten",    "4 bis 5 Minuten",
    "5 bis 10 Minuten",   "10 Minuten bis 1 Stunde", "Über 1 Stunde"};

template <std::size_t N>
std::uint8_t RankIn(const std::array<std::string_view, N>& table, std::string_view caption) {
  for (std::size_t i = 0; i < N; ++i)
    if (table[i] == caption) return static_cast<std::uint8_t>(i);
  // 255 is larger than every table position, so an unknown caption ranks after all groups.
  return 255;
}

}  // namespace

bool ParseInt(std::string_view text, std::int64_t& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The '+' is removed here because from_chars does not take one.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Trailing characters are rejected, so "12a" is not a number.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return false;
  value = v;
  return true;
}

int YearNumber(std::string_view year) {
  std::int64_t n = 0;
  if (!ParseInt(year, n)) return 0;
  // "7" becomes 2007 and "85" becomes 1985. "99" stays 99 and so falls into the group before 1900.
  // "0" stays 0, which means unknown.
  if (n != 0 && n < 21) return static_cast<int>(n + 2000);
  if (n >= 21 && n <= 98) return static_cast<int>(n + 1900);
  return static_cast<int>(n);
}

std::string YearGroup(int y) {
  std::size_t g;
  if (y == 0) g = 0;
  else if (y < 1900) g = 1;  // negative years as well: they are not "unknown"
  else if (y < 1950) g = 2;
  else if (y < 2000) g = 3 + static_cast<std::size_t>((y - 1950) / 10);
  else if (y <= 2050) g = 8;
  else g = 9;
  return std::string(kYearGroups[g]);
}

std::string LengthGroup(std::int64_t s) {
  std::size_t g;
  if (s <= 0) g = 0;
  else if (s < 60) g = 1;
  else if (s < 240) g = 2 + static_cast<std::size_t>(s / 60 - 1);
  else if (s < 300) g = 5;
  else if (s < 600) g = 6;
  else if (s < 3600) g = 7;
  else g = 8;
  return std::string(kLengthGroups[g]);
}

std::uint8_t YearGroupRank(std::string_view caption) { return RankIn(kYearGroups, caption); }
std::uint8_t LengthGroupRank(std::string_view caption) { return RankIn(kLengthGroups, caption); }
