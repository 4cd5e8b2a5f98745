#pragma once
// Drawing the spectrum display into a 32-bit frame buffer: bars of the
// spectrum (ssSmooth), the waveform of one block (ssBlock) and the same block
// around the centre (ssCircle). Plain pixel writes, no toolkit, so frames are
// drawn off the GUI thread and tested without a display.
//
// The buffer is a bottom-up image: row 0 is the bottom row, each pixel holds
// the bytes blue, green, red and 0 (0x00RRGGBB as a little-endian word).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

enum class TSpectrumStyle : std::uint8_t { ssSmooth = 0, ssBlock = 1, ssCircle = 2 };

inline constexpr std::uint32_t Rgb(int r, int g, int b) {
  return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}
inline constexpr std::uint32_t kWaveColour = Rgb(255, 255, 175);
// The bars' gradient runs over this many steps from green (bottom) to red.
inline constexpr int kBarColourSteps = 116;
inline constexpr int kCircleSteps = 360;  // 361 points, k = 0 .. 360
inline constexpr int kCircleMargin = 10;

class TFrameBuffer {
public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Reallocates on a size change, else clears; true when reallocated.
  bool Prepare(int width, int height);
  void Clear();
  std::uint32_t Pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  // Writes inside the buffer only.
  void Plot(int x, int y, std::uint32_t colour) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
  }
  const std::uint32_t* Data() const { return pixels_.data(); }
  std::uint32_t* Data() { return pixels_.data(); }

private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

struct TPixelPoint {
  int x = 0, y = 0;
  bool operator==(const TPixelPoint&) const = default;
};

// A line from one point to the other, both included (Bresenham).
void DrawLine(TFrameBuffer& frame, TPixelPoint from, TPixelPoint to, std::uint32_t colour);

// Bars of the first `bins` spectrum values, each as high as value x scale x height.
void DrawSmooth(TFrameBuffer& frame, std::span<const float> spectrum, int bins, float scale);
// The colour of a bar's row (0 = bottom) in a frame of `height` rows.
std::uint32_t BarColour(int row, int height);

// `samples` start at the block to draw and hold at least 2 x blockLength
// values (the block and what follows it in the ring).
void DrawBlock(TFrameBuffer& frame, std::span<const std::int16_t> samples, std::uint32_t blockLength);
void DrawCircle(TFrameBuffer& frame, std::span<const std::int16_t> samples, std::uint32_t blockLength);

// The circle's two lines: the lower (a) and higher (b) value of each of the 361 sample pairs.
struct TCirclePoints {
  std::array<TPixelPoint, kCircleSteps + 1> a, b;
};
TCirclePoints CirclePoints(std::span<const std::int16_t> samples, std::uint32_t blockLength, int width, int height);
