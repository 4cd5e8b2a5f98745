/*
 * Tests FormatIndexed, which fills a format with indexed, width and precision specifiers from a
 * list of typed arguments, and TTimeGuesser, which polls a Source callback for position and
 * maximum on a simulated clock and turns the recent rate into remaining, total and elapsed times.
 * The fixture drives the clock through TTestRuntime in 100 ms steps, and the tests count the
 * OnChange calls each refresh makes.
 */
#include <gtest/gtest.h>

#include "platform/testruntime.h"
#include "toolsapi/timeguesser.h"

namespace {

constexpr const char* kProgressFormat =
    "Noch %0:d:%1:.2d \r\n%2:d:%3:.2d gesamt\r\n%4:d:%5:.2d pro %9:s\r\n%6:.4f %10:s pro Sec.\r\n"
    "%7:d:%8:.2d bisher verstrichen";

TEST(FormatIndexed, IndexedWidthPrecisionAndLiterals) {
  EXPECT_EQ(FormatIndexed("%1:s-%0:s", {std::string("a"), std::string("b")}), "b-a");
  // Without an index the specifiers take the arguments in order; %.2d pads the integer to two
  // digits.
  EXPECT_EQ(FormatIndexed("%d:%.2d", {std::int64_t{3}, std::int64_t{7}}), "3:07");
  // Index 0 is used twice, then the unindexed %-4s takes the argument after the last one used, the
  // string at index 1.
  EXPECT_EQ(FormatIndexed("%0:.4f|%0:5.1f|%-4s|", {2.0 / 3.0, std::string("x")}), "0.6667|  0.7|x   |");
  EXPECT_EQ(FormatIndexed("%1:-4s|%d%%", {std::int64_t{5}, std::string("ab"), std::int64_t{9}}), "ab  |9%");
  // Missing or wrong-kind arguments and unknown specifiers stay as written.
  EXPECT_EQ(FormatIndexed("%3:d %0:d %q 100%", {std::string("t")}), "%3:d %0:d %q 100%");
  // The sign comes before the zero padding, so -5 with two digits is -05.
  EXPECT_EQ(FormatIndexed("%0:.2d", {std::int64_t{-5}}), "-05");
}

struct TGuesserFixture : ::testing::Test {
  TTestRuntime runtime;
  TTimeGuesser guesser{nullptr, runtime};
  std::int64_t position = 0;
  std::int64_t max = 100;
  int changes = 0;
  void SetUp() override {
    guesser.SetFormat(kProgressFormat);
    guesser.SetUnitName("MP3");
    guesser.SetUnitsName("MP3s");
    // The guesser asks this callback for position and maximum, so tests steer it by changing
    // position and max.
    guesser.Source = [this](std::int64_t& p, std::int64_t& m) {
      p = position;
      m = max;
    };
    guesser.OnChange.Add([this](TComponent*, const std::string&) { ++changes; });
  }
  // Moves the clock in 100 ms steps, `perSecond` units a second.
  void Run(int ms, int perSecond) {
    for (int t = 0; t < ms; t += 100) {
      // At 10 units a second each step adds 1; a perSecond below 10 would add nothing because of
      // integer division.
      position += perSecond / 10;
      runtime.Advance(100);
    }
  }
};

TEST_F(TGuesserFixture, SteadyRateGivesTheProgressWindowText) {
  guesser.Start();
  // 20 units in 2 s is 10 a second, leaving 80 units, which is 8 s.
  Run(2000, 10);  // 20 of 100 after 2 s
  const TTimeGuess g = guesser.Guess();
  ASSERT_TRUE(g.RateKnown);
  EXPECT_NEAR(g.UnitsPerSec, 10.0, 1e-9);
  EXPECT_NEAR(g.RemainingSec, 8.0, 1e-9);
  EXPECT_NEAR(g.TotalSec, 10.0, 1e-9);
  EXPECT_EQ(changes, 20);  // every 100 ms
  EXPECT_EQ(guesser.Text(),
            "Noch 0:08 \r\n0:10 gesamt\r\n0:00 pro MP3\r\n10.0000 MP3s pro Sec.\r\n0:02 bisher verstrichen");
}

TEST_F(TGuesserFixture, EstimateFollowsTheRecentRateAcrossTheFrameWindow) {
  max = 100000;
  guesser.Start();
  Run(10000, 10);  // slow phase: 100 units
  Run(6000, 100);  // fast phase, longer than the 50-frame window (5 s)
  const TTimeGuess g = guesser.Guess();
  EXPECT_NEAR(g.UnitsPerSec, 100.0, 1e-6);
  // After 10 s slow and 6 s fast the position is 100 + 600 = 700, and only the fast rate counts
  // because the window holds only fast-phase frames; 99300 / 100 = 993 s remaining, shown as 16
  // minutes 33 seconds.
  EXPECT_NEAR(g.RemainingSec, (100000.0 - 700.0) / 100.0, 1e-6);
  EXPECT_NEAR(g.ElapsedSec, 16.0, 1e-9);
  // Minutes go beyond 59 rather than wrapping into hours.
  EXPECT_EQ(guesser.Text().substr(0, 10), "Noch 16:33");
}

TEST_F(TGuesserFixture, NewMaximumStepBackResetAndStop) {
  guesser.Start();
  Run(1000, 10);
  ASSERT_TRUE(guesser.Guess().RateKnown);
  max = 50;  // a new bar run: no rate until two frames of it exist
  position = 0;
  guesser.Refresh();
  EXPECT_FALSE(guesser.Guess().RateKnown);
  // With no rate known the remaining time shows as zero.
  EXPECT_EQ(guesser.Text().substr(0, 9), "Noch 0:00");
  Run(500, 20);
  EXPECT_NEAR(guesser.Guess().UnitsPerSec, 20.0, 1e-9);
  position = 1;  // a step back on the same maximum
  guesser.Refresh();
  // A position below the last one is treated as a new run, so the rate is unknown again.
  EXPECT_FALSE(guesser.Guess().RateKnown);

  guesser.Reset();
  EXPECT_NEAR(guesser.Guess().ElapsedSec, 0.0, 1e-9);
  // After Reset the text stays empty until the next refresh.
  EXPECT_TRUE(guesser.Text().empty());

  guesser.Stop();
  const int before = changes;
  Run(1000, 10);
  EXPECT_EQ(changes, before);  // no refresh while stopped
}

TEST_F(TGuesserFixture, NoProgressAndNoSourceGiveZeros) {
  guesser.Start();
  runtime.Advance(1000);
  EXPECT_FALSE(guesser.Guess().RateKnown);
  EXPECT_NEAR(guesser.Guess().TotalSec, 0.0, 1e-9);
  // Without a source no progress is seen, yet the text still appears with zero times while elapsed
  // time keeps counting: 1.1 s shows as 0:01.
  guesser.Source = nullptr;
  runtime.Advance(100);
  EXPECT_EQ(guesser.Text(),
            "Noch 0:00 \r\n0:00 gesamt\r\n0:00 pro MP3\r\n0.0000 MP3s pro Sec.\r\n0:01 bisher verstrichen");
}

}  // namespace
