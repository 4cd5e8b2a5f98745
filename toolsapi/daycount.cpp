/*
 * Converts Unix seconds to a local day count by adding the UTC offset, dividing by 86400 and
 * adding the epoch's day number.
 */
#include "toolsapi/daycount.h"

#include <ctime>

double DayCountOfUnixTime(std::int64_t seconds, double fraction) {
  constexpr double kUnixEpochDay = 25569.0;  // 1970-01-01 as a day count
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // When the local time cannot be found, the offset is 0 and UTC is used.
  const long offset = localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
  return (static_cast<double>(seconds + offset) + fraction) / 86400.0 + kUnixEpochDay;
}

double CurrentDayCount() { return DayCountOfUnixTime(std::time(nullptr)); }
