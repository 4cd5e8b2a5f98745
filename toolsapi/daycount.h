#pragma once
// Dates as day counts from 1899-12-30 with the time of day as the fraction, the
// form the database and the own tag frame store (AddTime).

// The current local date and time as such a day count.
double CurrentDayCount();
