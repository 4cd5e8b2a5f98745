#pragma once
// Dates as day counts from 1899-12-30 with the time of day as the fraction, the
// form the database and the own tag frame store (AddTime).

#include <cstdint>

// The local date and time of a moment (seconds since 1970-01-01 UTC plus a
// fraction of a second) as such a day count.
double DayCountOfUnixTime(std::int64_t seconds, double fraction = 0.0);

// The current local date and time as such a day count.
double CurrentDayCount();
