/*
 * Renders the three display styles into TFrameBuffer by direct pixel writes. Smooth bars fill each
 * bin's columns from the bottom row, in a gradient chosen per row. The waveform styles sample a
 * block at evenly spaced positions, pair each sample with one a fixed step later and order the
 * pair, so two lines trace the lower and higher values, joined by DrawLine. Block and circle
 * drawing clip through Plot. DrawSmooth writes rows directly after clamping columns and heights to
 * the frame.
 */
#include "core/spectrum/spectrumpaint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

bool TFrameBuffer::Prepare(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  // At the same size the pixels are kept and only zeroed.
  if (width == width_ && height == height_) {
    Clear();
    return false;
  }
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  return true;
}

void TFrameBuffer::Clear() { std::fill(pixels_.begin(), pixels_.end(), 0u); }

void DrawLine(TFrameBuffer& frame, TPixelPoint from, TPixelPoint to, std::uint32_t colour) {
  const int dx = std::abs(to.x - from.x), sx = from.x < to.x ? 1 : -1;
  const int dy = -std::abs(to.y - from.y), sy = from.y < to.y ? 1 : -1;
  // This is the error term of the integer line walk, where each step moves x, y or both. Example:
  // (0,0) to (3,1) plots (0,0), (1,0), (2,1) and (3,1).
  int err = dx + dy;
  for (int x = from.x, y = from.y;;) {
    frame.Plot(x, y, colour);
    if (x == to.x && y == to.y) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

std::uint32_t BarColour(int row, int height) {
  const double rowsPerStep = static_cast<double>(height) / kBarColourSteps;
  // Example: at 232 rows there are 2 rows per step, so row 100 gives c = 50 and Rgb(100, 155, 31).
  const int c = std::clamp(static_cast<int>(row / rowsPerStep), 0, 127);
  return Rgb(2 * c, 255 - 2 * c, 31);
}

void DrawSmooth(TFrameBuffer& frame, std::span<const float> spectrum, int bins, float scale) {
  const int width = frame.Width(), height = frame.Height();
  bins = std::clamp(bins, 0, static_cast<int>(spectrum.size()));
  if (width <= 0 || height <= 0 || bins == 0) return;
  const double binsPerPixel = static_cast<double>(bins) / width;
  std::vector<std::uint32_t> colours(static_cast<std::size_t>(height));
  for (int r = 0; r < height; ++r) colours[static_cast<std::size_t>(r)] = BarColour(r, height);
  std::uint32_t* pixels = frame.Data();
  for (int i = 0; i < bins; ++i) {
    // With 384 bins on 768 pixels, each bin gets 2 columns. On 192 pixels two bins share a column,
    // and the higher bar shows.
    const int x0 = std::min(static_cast<int>(i / binsPerPixel), width - 1);
    // Bins that share a column with the one before still draw into it.
    const int x1 = std::clamp(static_cast<int>((i + 1) / binsPerPixel) - 1, x0, width - 1);
    const double value = static_cast<double>(spectrum[static_cast<std::size_t>(i)]) * scale * height;
    // Non-finite values draw nothing, and at most height - 1 rows fill. Example: 0.05 × 4 × 100
    // rows gives 20.
    const int h = std::clamp(std::isfinite(value) ? static_cast<int>(value) : 0, 0, height - 1);
    for (int r = 0; r < h; ++r) {
      std::uint32_t* row = pixels + static_cast<std::size_t>(r) * width;
      std::fill(row + x0, row + x1 + 1, colours[static_cast<std::size_t>(r)]);
    }
  }
}

namespace {

// Maps -32768 to row 0 and 32767 to just under height.
int Row(std::int16_t s, int height) { return static_cast<int>((s + 32768.0) / 65536.0 * height); }

double Level(std::int16_t s) { return (s + 32768.0) / 65536.0; }

// Positions past the span read as 0, the middle of the range.
std::int16_t At(std::span<const std::int16_t> samples, std::size_t i) { return i < samples.size() ? samples[i] : 0; }

}  // namespace

void DrawBlock(TFrameBuffer& frame, std::span<const std::int16_t> samples, std::uint32_t blockLength) {
  const int width = frame.Width(), height = frame.Height();
  if (width <= 0 || height <= 0 || blockLength == 0) return;
  // Each column pairs the sample at x × L / width with one `step` later. L = 1024 on 256 columns
  // gives samples 40 and 44 at column 10; a frame wider than L pairs a sample with itself.
  const std::size_t step = blockLength / static_cast<std::uint32_t>(width);
  TPixelPoint lastA, lastB;
  for (int x = 0; x < width; ++x) {
    const std::size_t p = static_cast<std::size_t>(x) * blockLength / static_cast<std::size_t>(width);
    int a = Row(At(samples, p), height), b = Row(At(samples, p + step), height);
    if (a > b) std::swap(a, b);
    const TPixelPoint pa{x, a}, pb{x, b};
    // The first column has no predecessor, so its two points are only plotted.
    if (x == 0) {
      frame.Plot(pa.x, pa.y, kWaveColour);
      frame.Plot(pb.x, pb.y, kWaveColour);
    } else {
      DrawLine(frame, lastA, pa, kWaveColour);
      DrawLine(frame, lastB, pb, kWaveColour);
    }
    lastA = pa;
    lastB = pb;
  }
}

TCirclePoints CirclePoints(std::span<const std::int16_t> samples, std::uint32_t blockLength, int width, int height) {
  TCirclePoints points;
  const std::size_t step = blockLength / kCircleSteps;
  // The radii are half the frame less the margin, scaled by each level from 0 to just under 1.
  const double rx = (width - kCircleMargin) / 2.0, ry = (height - kCircleMargin) / 2.0;
  for (int k = 0; k <= kCircleSteps; ++k) {
    const std::size_t p = static_cast<std::size_t>(k) * blockLength / kCircleSteps;
    double a = Level(At(samples, p)), b = Level(At(samples, p + step));
    if (a > b) std::swap(a, b);
    // Since row 0 is the bottom, k = 0 lies straight above the centre and the points run
    // clockwise. k = 360 repeats that angle and closes the line, reading sample L, the first of
    // the following block.
    const double angle = static_cast<double>(k) / kCircleSteps * 2.0 * std::numbers::pi;
    const double s = std::sin(angle), c = std::cos(angle);
    const auto point = [&](double v) {
      return TPixelPoint{static_cast<int>(s * rx * v + width / 2.0), static_cast<int>(c * ry * v + height / 2.0)};
    };
    points.a[static_cast<std::size_t>(k)] = point(a);
    points.b[static_cast<std::size_t>(k)] = point(b);
  }
  return points;
}

void DrawCircle(TFrameBuffer& frame, std::span<const std::int16_t> samples, std::uint32_t blockLength) {
  if (frame.Width() <= 0 || frame.Height() <= 0 || blockLength == 0) return;
  const TCirclePoints points = CirclePoints(samples, blockLength, frame.Width(), frame.Height());
  for (const auto* line : {&points.a, &points.b}) {
    frame.Plot((*line)[0].x, (*line)[0].y, kWaveColour);
    for (std::size_t k = 1; k < line->size(); ++k) DrawLine(frame, (*line)[k - 1], (*line)[k], kWaveColour);
  }
}
