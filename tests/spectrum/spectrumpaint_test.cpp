// Frames of the three styles drawn from known data.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/spectrum/spectrumpaint.h"

namespace {

int Row(std::int16_t s, int height) { return static_cast<int>((s + 32768.0) / 65536.0 * height); }

int LitInColumn(const TFrameBuffer& f, int x) {
  int n = 0;
  for (int y = 0; y < f.Height(); ++y) n += f.Pixel(x, y) != 0;
  return n;
}

TEST(SpectrumPaint, SingleBinGivesOneBarWithTheGradient) {
  TFrameBuffer frame;
  frame.Prepare(40, 232);
  std::vector<float> spectrum(512, 0.0f);
  spectrum[10] = 0.125f;
  DrawSmooth(frame, spectrum, 20, 1.0f);
  // Two columns per bin; 0.125 of 232 rows is 29 rows.
  for (int x = 0; x < 40; ++x) EXPECT_EQ(LitInColumn(frame, x), x == 20 || x == 21 ? 29 : 0) << x;
  // Two rows per colour step: green at the bottom, two red steps per step up.
  EXPECT_EQ(frame.Pixel(20, 0), Rgb(0, 255, 31));
  EXPECT_EQ(frame.Pixel(21, 1), Rgb(0, 255, 31));
  EXPECT_EQ(frame.Pixel(20, 2), Rgb(2, 253, 31));
  EXPECT_EQ(frame.Pixel(21, 28), Rgb(28, 227, 31));
  EXPECT_EQ(BarColour(231, 232), Rgb(230, 25, 31));

  // A value beyond the top stops one row below it; scale multiplies.
  spectrum[10] = 0.5f;
  frame.Prepare(40, 232);
  DrawSmooth(frame, spectrum, 20, 4.0f);
  EXPECT_EQ(LitInColumn(frame, 20), 231);
  // Bins beyond the count shown are left out.
  spectrum.assign(512, 0.0f);
  spectrum[20] = 1.0f;
  frame.Prepare(40, 232);
  DrawSmooth(frame, spectrum, 20, 1.0f);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(LitInColumn(frame, x), 0);
}

TEST(SpectrumPaint, NarrowWindowStillDrawsEveryBin) {
  TFrameBuffer frame;
  std::vector<float> spectrum(512, 0.0f);
  // 384 bins in 100 columns: several bins share each column.
  for (int i = 0; i < 384; ++i) {
    spectrum.assign(512, 0.0f);
    spectrum[static_cast<std::size_t>(i)] = 0.1f;
    frame.Prepare(100, 50);
    DrawSmooth(frame, spectrum, 384, 1.0f);
    const int column = static_cast<int>(i / 3.84);
    EXPECT_EQ(LitInColumn(frame, column), 5) << "bin " << i;
  }
}

TEST(SpectrumPaint, BlockDrawsTheWaveformRows) {
  constexpr std::uint32_t kL = 1024;
  TFrameBuffer frame;
  // A silent block is one flat line through the middle row.
  std::vector<std::int16_t> samples(2 * kL, 0);
  frame.Prepare(64, 100);
  DrawBlock(frame, samples, kL);
  for (int x = 0; x < 64; ++x) {
    EXPECT_EQ(LitInColumn(frame, x), 1);
    EXPECT_EQ(frame.Pixel(x, 50), kWaveColour);
  }
  // One sine period per block: each column holds its two samples' rows, and
  // lines join them without leaving the wave's range.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(std::lround(30000 * std::sin(2 * std::numbers::pi * i / kL)));
  frame.Prepare(64, 100);
  DrawBlock(frame, samples, kL);
  const std::size_t step = kL / 64;
  for (int x = 0; x < 64; ++x) {
    const std::size_t p = static_cast<std::size_t>(x) * step;
    EXPECT_EQ(frame.Pixel(x, Row(samples[p], 100)), kWaveColour) << x;
    EXPECT_EQ(frame.Pixel(x, Row(samples[p + step], 100)), kWaveColour) << x;
  }
  for (int y = 0; y < 100; ++y) {
    const bool inRange = y >= Row(-30000, 100) && y <= Row(30000, 100);
    if (inRange) continue;
    for (int x = 0; x < 64; ++x) EXPECT_EQ(frame.Pixel(x, y), 0u) << x << "," << y;
  }
}

TEST(SpectrumPaint, CircleHas361PointsOnTheEllipseOfTheLevel) {
  constexpr std::uint32_t kL = 1024;
  const int w = 800, h = 400;
  for (const std::int16_t level : {std::int16_t{0}, std::int16_t{32767}}) {
    std::vector<std::int16_t> samples(2 * kL, level);
    const TCirclePoints points = CirclePoints(samples, kL, w, h);
    ASSERT_EQ(points.a.size(), 361u);
    const double v = (level + 32768.0) / 65536.0;
    for (std::size_t k = 0; k < points.a.size(); ++k) {
      EXPECT_EQ(points.a[k], points.b[k]);
      const double angle = k / 360.0 * 2 * std::numbers::pi;
      EXPECT_EQ(points.a[k].x, static_cast<int>(std::sin(angle) * (w - 10) / 2.0 * v + w / 2.0)) << k;
      EXPECT_EQ(points.a[k].y, static_cast<int>(std::cos(angle) * (h - 10) / 2.0 * v + h / 2.0)) << k;
    }
    // The top of the circle (k = 0) points up in the bottom-up frame.
    EXPECT_EQ(points.a[0], (TPixelPoint{w / 2, static_cast<int>((h - 10) / 2.0 * v + h / 2.0)}));
    TFrameBuffer frame;
    frame.Prepare(w, h);
    DrawCircle(frame, samples, kL);
    for (const TPixelPoint& p : points.a) EXPECT_EQ(frame.Pixel(p.x, p.y), kWaveColour);
    EXPECT_EQ(frame.Pixel(w / 2, h / 2), 0u);
  }
  // A pair of different samples puts the lower value on line a.
  std::vector<std::int16_t> samples(2 * kL, 0);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / (kL / 360)) % 2 ? 20000 : -20000;
  const TCirclePoints points = CirclePoints(samples, kL, w, h);
  for (std::size_t k = 0; k < 361; ++k)
    EXPECT_LE(std::abs(points.a[k].y - h / 2), std::abs(points.b[k].y - h / 2) + 1) << k;
}

TEST(SpectrumPaint, FrameIsReusedForTheSameSizeAndClippedLinesStayInside) {
  TFrameBuffer frame;
  EXPECT_TRUE(frame.Prepare(10, 10));
  const std::uint32_t* data = frame.Data();
  DrawLine(frame, {-5, -5}, {20, 20}, kWaveColour);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(frame.Pixel(i, i), kWaveColour);
  EXPECT_FALSE(frame.Prepare(10, 10));
  EXPECT_EQ(frame.Data(), data);
  EXPECT_EQ(frame.Pixel(3, 3), 0u);
  // Smaller than the circle's margin: nothing is written outside.
  std::vector<std::int16_t> samples(2048, 32767);
  frame.Prepare(4, 4);
  DrawCircle(frame, samples, 1024);
  DrawBlock(frame, samples, 1024);
  frame.Prepare(0, 0);
  DrawSmooth(frame, std::vector<float>(512, 1.0f), 384, 4.0f);
}

}  // namespace
