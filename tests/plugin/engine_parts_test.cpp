// Engine parts below the exports: frame timing, the seek frame search and the
// attenuation curve of the buffered output.

#include <gtest/gtest.h>

#include <cstring>

#include "codec/mpeg/mpeg_input.h"
#include "plugin/engine/frame_timing.h"
#include "plugin/engine/ox_output.h"
#include "plugin/engine/seek_sync.h"
#include "support/mpegfixtures.h"

namespace {

class TBytesInput : public TMpegInput {
public:
  explicit TBytesInput(std::vector<std::uint8_t> b) : bytes_(std::move(b)) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t n = std::min(count, bytes_.size() - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  bool Seek(std::uint64_t p) override {
    if (p > bytes_.size()) return false;
    pos_ = p;
    return true;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }

private:
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, stereo, no padding: 417-byte frames.
std::vector<std::uint8_t> Frames(int count) {
  fixtures::THeader stereo;
  stereo.Mode = 0;
  return fixtures::Frames(stereo, 417, static_cast<std::size_t>(count));
}

}  // namespace

TEST(FrameTiming, DurationsLengthsAndEstimates) {
  EXPECT_NEAR(FrameDurationMs(0), 26.1224, 1e-4);
  EXPECT_NEAR(FrameDurationMs(1), 24.0, 1e-9);
  EXPECT_NEAR(FrameDurationMs(3), 26.1224, 1e-4);
  EXPECT_NEAR(FrameDurationMs(6), 52.2449, 1e-4);
  EXPECT_NEAR(FrameDurationMs(8), 72.0, 1e-9);
  EXPECT_EQ(FrameDurationMs(9), 0.0);
  TFrameHeader h;
  ASSERT_TRUE(DecodeFrameHeader(0xFFFB9200u, h));  // with padding
  EXPECT_EQ(FrameLengthWithoutPadding(h), 417);
  EXPECT_EQ(EstimatedFrames(418 * 100, h), 100);
  EXPECT_EQ(EstimatedFrames(0, h), 0);
  EXPECT_EQ(FramesToMs(100, FrameDurationMs(0)), 2612);
  EXPECT_EQ(MsToFrames(2612, FrameDurationMs(0)), 100);
  EXPECT_EQ(FramesToMs(std::int64_t{1} << 40, 26.0), 2147483647);
}

TEST(SeekSync, SkipsFalseSyncInsideFrameData) {
  std::vector<std::uint8_t> bytes = Frames(6);
  // A header pattern inside the second frame's data with garbage behind it.
  bytes[417 + 100] = 0xFF;
  bytes[417 + 101] = 0xFB;
  bytes[417 + 102] = 0x90;
  bytes[417 + 103] = 0x00;
  TBytesInput in(bytes);
  TFrameHeader first;
  ASSERT_TRUE(DecodeFrameHeader(0xFFFB9000u, first));
  EXPECT_EQ(FindFrameNear(in, 417 + 50, first), std::optional<std::uint64_t>(834));
  EXPECT_EQ(FindFrameNear(in, 0, first), std::optional<std::uint64_t>(0));
  // The last frame of the input needs no successor.
  EXPECT_EQ(FindFrameNear(in, 5 * 417 - 10, first), std::optional<std::uint64_t>(5 * 417));
  EXPECT_EQ(FindFrameNear(in, 10000, first), std::nullopt);
  // A different sample rate does not match.
  TFrameHeader other;
  ASSERT_TRUE(DecodeFrameHeader(0xFFFB9400u, other));
  EXPECT_EQ(FindFrameNear(in, 0, other), std::nullopt);
}

TEST(Attenuation, LogarithmicWithFloor) {
  EXPECT_EQ(VolumeToAttenuation(0xFFFFFFFFu), 0);
  EXPECT_EQ(VolumeToAttenuation(0), kMinAttenuation);
  EXPECT_NEAR(VolumeToAttenuation(0x80008000u), -602, 1);  // half amplitude: -6.02 dB
  EXPECT_EQ(VolumeToAttenuation(0x0000FFFFu), 0);          // the louder side counts
  EXPECT_NEAR(VolumeToAttenuation(0x00010001u), -9633, 1);  // the quietest step above silence
  EXPECT_EQ(AttenuationToVolume(0), 0xFFFFFFFFu);
  EXPECT_EQ(AttenuationToVolume(kMinAttenuation), 0u);
  for (std::uint32_t v : {0x1000u, 0x4000u, 0x8000u, 0xC000u}) {
    const std::uint32_t back = AttenuationToVolume(VolumeToAttenuation(v | (v << 16)));
    EXPECT_NEAR(static_cast<double>(back & 0xFFFF), v, v * 0.002 + 1);
  }
}
