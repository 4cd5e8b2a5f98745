// Day counts of moments: local time, counted from 1899-12-30.

#include "toolsapi/daycount.h"

#include <gtest/gtest.h>

#include <ctime>

#include "support/scopedenv.h"

TEST(DayCount, CountsLocalDaysFrom1899) {
  {
    TScopedEnv tz("TZ", "UTC0");
    ::tzset();
    EXPECT_DOUBLE_EQ(DayCountOfUnixTime(0), 25569.0);
    EXPECT_DOUBLE_EQ(DayCountOfUnixTime(86400 + 43200), 25570.5);
    EXPECT_DOUBLE_EQ(DayCountOfUnixTime(-86400 * 25569LL), 0.0);  // 1899-12-30
    EXPECT_DOUBLE_EQ(DayCountOfUnixTime(10, 0.5), 25569.0 + 10.5 / 86400.0);
    const double now = CurrentDayCount();
    EXPECT_GT(now, 45000.0);  // after 2023
    EXPECT_NEAR(now, DayCountOfUnixTime(std::time(nullptr)), 2.0 / 86400.0);
  }
  {
    // One hour east of Greenwich, no summer time: midnight UTC is 01:00 local.
    TScopedEnv tz("TZ", "XYZ-1");
    ::tzset();
    EXPECT_DOUBLE_EQ(DayCountOfUnixTime(0), 25569.0 + 1.0 / 24.0);
  }
  ::tzset();
}
